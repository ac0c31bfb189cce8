// The window's game controllers: SDL controller events turned into the
// scan codes of the keys they stand for, sent the way the keyboard sends
// its own, so the game cannot tell a controller from a keyboard.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>

#include "host/input/gamepad_drive.h"

namespace host::sdl {

class Gamepads {
 public:
  Gamepads(const pad::Mapping& mapping, int deadZonePercent);
  // Looks for controllers. Their scan costs the start a few milliseconds,
  // so the window asks for it after its first picture; the controllers
  // plugged in before it are found then.
  void Start();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes the controller events (plugging in and out, buttons, axes);
  // false for any other event.
  bool Handle(const SDL_Event& event);
  // The window lost the keyboard: the controller's keys go up as well.
  void ReleaseAll();
  int Connected() const { return static_cast<int>(open_.size()); }

 private:
  // The triggers, as buttons; the left one spells while held.
  void Trigger(Uint8 axis, Sint16 value, SDL_JoystickID id);
  // Only the controller that was used first drives; the others wait until
  // it is unplugged.
  bool Drives(SDL_JoystickID id);

  pad::Mapping mapping_;
  int deadZone_;
  bool tried_ = false;
  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> open_;
  SDL_JoystickID driver_ = -1;
  std::unique_ptr<pad::Driver> keys_;  // the driver's held keys and spelling
  int stickX_ = 0, stickY_ = 0;
  bool leftPulled_ = false, rightPulled_ = false;
};

}  // namespace host::sdl
