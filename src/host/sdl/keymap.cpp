/*
 * Looks keys up in the shared tables in two steps: scancode to set-1 code, then code to answer. A
 * key without a code gives empty, false or kNone.
 */
#include "host/sdl/keymap.h"

namespace host::sdl {

// SDL's scancodes are the USB usages the shared table is indexed by.
std::optional<uint16_t> SetOneCode(SDL_Scancode scancode) { return keymap::CodeOfUsage(scancode); }

std::optional<uint16_t> StandInCode(SDL_Scancode scancode) {
  const auto code = SetOneCode(scancode);
  return code ? keymap::StandInCode(*code) : std::nullopt;
}

std::optional<uint8_t> ControlCharacter(SDL_Scancode scancode) {
  const auto code = SetOneCode(scancode);
  return code ? keymap::ControlCharacter(*code) : std::nullopt;
}

bool TypesText(SDL_Scancode scancode, uint16_t modifiers) {
  const auto code = SetOneCode(scancode);
  return code && keymap::TypesText(*code, (modifiers & KMOD_NUM) != 0);
}

WindowKey WindowKeyOf(SDL_Scancode scancode, uint16_t modifiers) {
  const auto code = SetOneCode(scancode);
  // KMOD_ALT holds both Alt bits, so either Alt key counts.
  return code ? keymap::WindowKeyOf(*code, (modifiers & KMOD_ALT) != 0) : WindowKey::kNone;
}

}  // namespace host::sdl
