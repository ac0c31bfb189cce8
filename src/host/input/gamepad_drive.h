// The controller that drives, as PC keys: its buttons and stick through
// the mapping, the right trigger as a button, and the left trigger that,
// held, makes the d-pad and the stick spell instead of steering. Both real-
// time hosts feed it what their controller API reports. Knows no SDL.
#pragma once

#include <optional>
#include <vector>

#include "host/input/gamepad_map.h"
#include "host/input/gamepad_spell.h"

namespace host::pad {

// What one change of the controller does to the keyboard.
struct Keys {
  std::vector<KeyChange> changes;  // keys pressed or let go
  std::vector<Tap> taps;           // keys typed while spelling
};

class Driver {
 public:
  Driver(const Mapping& mapping, int deadZonePercent);

  // A button or d-pad direction went down or up.
  void Button(Input input, bool down, Keys& keys);
  // The left stick (SDL's axes: -32768..32767, down is positive).
  void Stick(int x, int y, Keys& keys);
  // The left trigger pulled or let go.
  void Spelling(bool on, Keys& keys);
  // Everything goes up (the controller was unplugged, the host paused).
  void ReleaseAll(Keys& keys);
  bool AnyHeld() const { return keys_.AnyHeld(); }

 private:
  Translator keys_;
  int deadZone_;  // in axis units
  bool spelling_ = false;
  Speller speller_;
  std::optional<Speller::Move> stickMove_;  // the direction the stick spelt last
};

// Presses and lets go of the keys, then types the taps.
void SendToMachine(const Keys& keys);

}  // namespace host::pad
