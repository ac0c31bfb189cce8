// The page's game controllers: the browser's Gamepad API, polled at every
// yield, turned into PC keys by the same mapping as the window's.
#pragma once

#include <array>
#include <memory>

#include "host/input/gamepad_drive.h"

namespace host::web {

// One controller as the page read it: the standard layout's buttons as
// pad::Input bits and the left trigger as kSpellBit, the left stick in
// SDL's units (-32768..32767).
struct PadState {
  bool connected = false;
  uint32_t buttons = 0;
  int x = 0;
  int y = 0;
};
constexpr int kSpellBit = pad::kInputCount;
constexpr int kMaxPads = 4;
using PadStates = std::array<PadState, kMaxPads>;

class Gamepads {
 public:
  Gamepads() = default;
  void Configure(const pad::Mapping& mapping, int deadZonePercent);
  // Compares with the last poll and sends the driver's key changes. The
  // first controller to press a button or push its stick drives until it
  // is unplugged.
  void Poll(const PadStates& now);
  // Every key held by a controller goes up (the page was hidden).
  void ReleaseAll();
  int Driver() const { return driver_; }

 private:
  bool Active(const PadState& pad) const;

  pad::Mapping mapping_ = pad::DefaultMapping();
  int deadZone_ = pad::kDefaultDeadZonePercent;
  PadStates last_{};
  int driver_ = -1;
  std::unique_ptr<pad::Driver> keys_;
};

}  // namespace host::web
