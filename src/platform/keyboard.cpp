#include "platform/keyboard.h"

#include <array>

#include "host/host.h"

namespace platform {
namespace {

// 1 while the key with that scan code is held, else 0.
std::array<uint8_t, 128> keyState{};
// Scroll, Num and Caps Lock as they were at installation.
uint8_t savedLockFlags = 0;
// 1 while the handler is installed.
uint8_t installed = 0;

constexpr uint8_t kLockBits = 0x70;

// The keyboard interrupt. The machine acknowledges the keystroke and the
// interrupt itself; the handler only keeps the table. Prefix bytes (E0h,
// E1h) have bit 7 set and so read as releases of codes 96 and 97, and the
// cursor block shares its entries with the keypad.
void KeyInterrupt(uint8_t scanByte) {
  if (scanByte & 0x80) {
    keyState[scanByte & 0x7F] = 0;
  } else {
    keyState[scanByte] = 1;
  }
}

}  // namespace

void KeyboardOn() {
  if (installed == 1) {
    // Pointing the vector at the handler again changes nothing, but mends a
    // machine that was reset under an installed handler (the tests do that).
    host::SetKeyInterrupt(KeyInterrupt);
    return;
  }
  savedLockFlags = host::BiosKeyFlags() & kLockBits;
  host::SetKeyInterrupt(KeyInterrupt);
  installed = 1;
}

void KeyboardOff() {
  if (installed == 0) return;
  host::SetKeyInterrupt(nullptr);
  // The shift states were not tracked meanwhile: only the locks come back.
  host::BiosKeyFlags() = savedLockFlags;
  keyState.fill(0);
  installed = 0;
}

int16_t KeyDown(int16_t scanCode) {
  if (scanCode < 0 || scanCode > 127) return 0;
  return keyState[static_cast<size_t>(scanCode)];
}

void WaitKeyReleased(int16_t scanCode) {
  while (KeyDown(scanCode) != 0) host::Yield();
}

void WaitKeyPressed(int16_t scanCode) {
  while (KeyDown(scanCode) == 0) host::Yield();
}

}  // namespace platform
