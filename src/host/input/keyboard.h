// The PC keyboard of a real-time host: presses and releases of the user's
// keys, as set-1 codes, passed on to the machine, with the keys the host
// keeps for itself taken out.
#pragma once

#include <array>
#include <cstdint>

#include "host/input/keymap.h"

namespace host {

// The lock and shift state that decides what a key means.
struct KeyModifiers {
  bool alt = false;
  bool numLock = false;
};

class Keyboard {
 public:
  // With `machineRepeats`, the host's own key repeat is dropped: the
  // machine repeats held keys itself (scripted runs).
  explicit Keyboard(bool machineRepeats) : machineRepeats_(machineRepeats) {}

  // Passes a press on to the machine, or returns the host's own key (once
  // per press, not for its repeats).
  keymap::WindowKey KeyDown(uint16_t code, KeyModifiers modifiers, bool repeat);
  void KeyUp(uint16_t code);
  // Characters typed by the user's layout, as UTF-8; the game knows only ASCII.
  void Text(const char* utf8);
  // The host lost the keyboard: every key the game thinks down goes up.
  void ReleaseAll();

 private:
  void Press(uint16_t code, std::optional<uint8_t> character, bool typesText);
  void Release(uint16_t code);

  bool machineRepeats_;
  std::array<bool, 256> held_{};       // down for the game: plain 0..127, E0 128..255
  std::array<bool, 256> swallowed_{};  // presses kept by the host, same slots
};

}  // namespace host
