// The window's keyboard: SDL's positional scancodes as the set-1 codes a PC
// keyboard sends, and the keys the window keeps for itself.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/input/keymap.h"

namespace host::sdl {

// The set-1 make code of a key (+ 0xE000 for keys sent after E0h), or empty
// for keys a PC keyboard does not have.
std::optional<uint16_t> SetOneCode(SDL_Scancode scancode);

// A second code the key also sends: main-row minus and equals stand in for
// keypad minus and plus, for keyboards that have no keypad.
std::optional<uint16_t> StandInCode(SDL_Scancode scancode);

// The character a key types by itself, whatever the layout: Enter, Esc,
// Backspace and Tab. Everything else comes from SDL's text input.
std::optional<uint8_t> ControlCharacter(SDL_Scancode scancode);

// Whether SDL's text input will bring a character for this key: the keys
// that type a printable character, the keypad's operators, and its digits
// and point while Num Lock is on.
bool TypesText(SDL_Scancode scancode, uint16_t modifiers);

// Keys that work the window instead of reaching the game.
using keymap::WindowKey;
WindowKey WindowKeyOf(SDL_Scancode scancode, uint16_t modifiers);

}  // namespace host::sdl
