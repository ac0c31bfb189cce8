// The window's keyboard: SDL key and text events turned into the PC
// keyboard's scan codes and typed characters for the emulated machine.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>

#include "host/sdl_keymap.h"

namespace host::sdl {

class Keyboard {
 public:
  // With `machineRepeats`, SDL's own key repeat is dropped: the machine
  // repeats held keys itself (scripted runs).
  explicit Keyboard(bool machineRepeats) : machineRepeats_(machineRepeats) {}

  // Passes a press on to the machine, or returns the window's own key
  // (once per press, not for its repeats).
  WindowKey KeyDown(const SDL_KeyboardEvent& key);
  void KeyUp(const SDL_KeyboardEvent& key);
  void Text(const char* utf8);
  // The window lost the keyboard: every key the game thinks down goes up.
  void ReleaseAll();

 private:
  void Press(uint16_t code, std::optional<uint8_t> character, bool typesText);
  void Release(uint16_t code);

  bool machineRepeats_;
  std::array<bool, 256> held_{};                     // down for the game: plain 0..127, E0 128..255
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // presses kept by the window
};

}  // namespace host::sdl
