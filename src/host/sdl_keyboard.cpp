#include "host/sdl_keyboard.h"

#include "host/machine.h"

namespace host::sdl {
namespace {

int Slot(uint16_t code) { return (code & 0x7F) | ((code & 0xE000) ? 0x80 : 0); }
uint16_t CodeOfSlot(int slot) {
  return static_cast<uint16_t>((slot & 0x7F) | ((slot & 0x80) ? 0xE000 : 0));
}
bool Valid(SDL_Scancode scancode) { return scancode >= 0 && scancode < SDL_NUM_SCANCODES; }

}  // namespace

WindowKey Keyboard::KeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (!Valid(scancode)) return WindowKey::kNone;
  const WindowKey windowKey = WindowKeyOf(scancode, key.keysym.mod);
  if (windowKey != WindowKey::kNone) {
    // Its release is kept from the game too, even if Alt is let go first.
    swallowed_[scancode] = true;
    return key.repeat ? WindowKey::kNone : windowKey;
  }
  if (key.repeat && machineRepeats_) return WindowKey::kNone;
  const auto code = SetOneCode(scancode);
  if (!code) return WindowKey::kNone;
  const bool typesText = TypesText(scancode, key.keysym.mod);
  if (const auto standIn = StandInCode(scancode)) Press(*standIn, std::nullopt, true);
  Press(*code, ControlCharacter(scancode), typesText);
  return WindowKey::kNone;
}

void Keyboard::KeyUp(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (!Valid(scancode)) return;
  if (swallowed_[scancode]) {
    swallowed_[scancode] = false;
    return;
  }
  const auto code = SetOneCode(scancode);
  if (!code) return;
  Release(*code);
  if (const auto standIn = StandInCode(scancode)) Release(*standIn);
}

void Keyboard::Text(const char* utf8) {
  // The user's layout decides the characters; the game knows only ASCII.
  for (const char* p = utf8; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 32 && c < 127) machine::CharacterTyped(c);
  }
}

void Keyboard::ReleaseAll() {
  // Keys let go of in another window would otherwise stay down for the game.
  for (int slot = 0; slot < 256; ++slot)
    if (held_[slot]) Release(CodeOfSlot(slot));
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

}  // namespace host::sdl
