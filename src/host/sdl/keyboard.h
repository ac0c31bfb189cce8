// The window's keyboard: SDL key and text events turned into the PC
// keyboard's scan codes and typed characters for the emulated machine.
#pragma once

#include <SDL.h>

#include "host/input/keyboard.h"
#include "host/sdl/keymap.h"

namespace host::sdl {

class Keyboard {
 public:
  // With `machineRepeats`, SDL's own key repeat is dropped: the machine
  // repeats held keys itself (scripted runs).
  explicit Keyboard(bool machineRepeats) : keyboard_(machineRepeats) {}

  // Passes a press on to the machine, or returns the window's own key
  // (once per press, not for its repeats).
  WindowKey KeyDown(const SDL_KeyboardEvent& key);
  void KeyUp(const SDL_KeyboardEvent& key);
  void Text(const char* utf8) { keyboard_.Text(utf8); }
  // The window lost the keyboard: every key the game thinks down goes up.
  void ReleaseAll() { keyboard_.ReleaseAll(); }

 private:
  host::Keyboard keyboard_;
};

}  // namespace host::sdl
