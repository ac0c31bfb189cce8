/*
 * Translates SDL scancodes to set-1 codes for the shared keyboard, dropping keys that have none.
 */
#include "host/sdl/keyboard.h"

namespace host::sdl {

WindowKey Keyboard::KeyDown(const SDL_KeyboardEvent& key) {
  const auto code = SetOneCode(key.keysym.scancode);
  if (!code) return WindowKey::kNone;
  // Only Alt and Num Lock are passed on; other modifiers are masked out.
  const KeyModifiers modifiers{.alt = (key.keysym.mod & KMOD_ALT) != 0,
                               .numLock = (key.keysym.mod & KMOD_NUM) != 0};
  return keyboard_.KeyDown(*code, modifiers, key.repeat != 0);
}

void Keyboard::KeyUp(const SDL_KeyboardEvent& key) {
  if (const auto code = SetOneCode(key.keysym.scancode)) keyboard_.KeyUp(*code);
}

}  // namespace host::sdl
