/*
 * Turns the host's key events into presses and releases for the machine, keeping the window's keys
 * back. KeyDown decides whose key it is. Press and Release track in held_ what the game has down,
 * so KeyUp and ReleaseAll send releases just for those.
 */
#include "host/input/keyboard.h"

#include "host/machine/machine.h"

namespace host {
namespace {

// Folds a code into 0..255: 0x48 gives 72, 0xE048 gives 200, and CodeOfSlot turns 200 back into
// 0xE048.
int Slot(uint16_t code) { return (code & 0x7F) | ((code & 0xE000) ? 0x80 : 0); }
uint16_t CodeOfSlot(int slot) {
  return static_cast<uint16_t>((slot & 0x7F) | ((slot & 0x80) ? 0xE000 : 0));
}

}  // namespace

keymap::WindowKey Keyboard::KeyDown(uint16_t code, KeyModifiers modifiers, bool repeat) {
  const keymap::WindowKey windowKey = keymap::WindowKeyOf(code, modifiers.alt);
  if (windowKey != keymap::WindowKey::kNone) {
    // Its release is kept from the game too, even if Alt is let go first.
    swallowed_[Slot(code)] = true;
    return repeat ? keymap::WindowKey::kNone : windowKey;
  }
  if (repeat && machineRepeats_) return keymap::WindowKey::kNone;
  const bool typesText = keymap::TypesText(code, modifiers.numLock);
  if (const auto standIn = keymap::StandInCode(code)) Press(*standIn, std::nullopt, true);
  Press(code, keymap::ControlCharacter(code), typesText);
  return keymap::WindowKey::kNone;
}

void Keyboard::KeyUp(uint16_t code) {
  if (swallowed_[Slot(code)]) {
    swallowed_[Slot(code)] = false;
    return;
  }
  Release(code);
  if (const auto standIn = keymap::StandInCode(code)) Release(*standIn);
}

void Keyboard::Text(const char* utf8) {
  for (const char* p = utf8; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 32 && c < 127) machine::CharacterTyped(c);
  }
}

void Keyboard::ReleaseAll() {
  // Keys let go of in another window would otherwise stay down for the game.
  for (int slot = 0; slot < 256; ++slot)
    if (held_[slot]) Release(CodeOfSlot(slot));
  // A mark left by Alt+Enter would eat the release of a later plain Enter.
  swallowed_.fill(false);
}

void Keyboard::Press(uint16_t code, std::optional<uint8_t> character, bool typesText) {
  held_[Slot(code)] = true;
  machine::KeyPressed(code, character, typesText);
}

void Keyboard::Release(uint16_t code) {
  if (!held_[Slot(code)]) return;
  held_[Slot(code)] = false;
  machine::KeyReleased(code);
}

}  // namespace host
