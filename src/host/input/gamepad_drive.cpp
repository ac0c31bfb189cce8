/*
 * Turns controller reports into keyboard work in the caller's Keys: key changes from keys_, or
 * typed taps from speller_ while spelling_ is on. Spelling and ReleaseAll move between these two
 * modes and clear what the mode being left still holds, and SendToMachine then hands the collected
 * result to the machine.
 */
#include "host/input/gamepad_drive.h"

#include <algorithm>

#include "host/machine/machine.h"

namespace host::pad {
namespace {

std::optional<Speller::Move> MoveOf(Input input) {
  switch (input) {
    case Input::kUp:
      return Speller::Move::kUp;
    case Input::kDown:
      return Speller::Move::kDown;
    case Input::kLeft:
      return Speller::Move::kLeft;
    case Input::kRight:
      return Speller::Move::kRight;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The clamp to 99 keeps a full push above the threshold: 99 gives 32439, and 25 gives 8191.
Driver::Driver(const Mapping& mapping, int deadZonePercent)
    : keys_(mapping, deadZonePercent),
      deadZone_(std::clamp(deadZonePercent, 0, 99) * 32767 / 100) {}

void Driver::Button(Input input, bool down, Keys& keys) {
  if (const auto move = MoveOf(input); spelling_ && move) {
    // The release is swallowed, since a tap already stands for both press and release.
    if (down) speller_.Press(*move, keys.taps);
    return;
  }
  keys_.Button(input, down, keys.changes);
}

void Driver::Stick(int x, int y, Keys& keys) {
  if (!spelling_) return keys_.Stick(x, y, keys.changes);
  // A push past the dead zone spells once, until the stick comes back.
  std::optional<Speller::Move> now;
  if (y < -deadZone_) now = Speller::Move::kUp;
  if (y > deadZone_) now = Speller::Move::kDown;
  // Sideways is tested last, so it wins over up or down on a diagonal.
  if (x < -deadZone_) now = Speller::Move::kLeft;
  if (x > deadZone_) now = Speller::Move::kRight;
  if (now && now != stickMove_) speller_.Press(*now, keys.taps);
  stickMove_ = now;
}

void Driver::Spelling(bool on, Keys& keys) {
  if (on == spelling_) return;
  spelling_ = on;
  if (on) {
    // The arrows held go up: spelling must not steer the car on.
    keys_.ReleaseAll(keys.changes);
    stickMove_.reset();
  } else {
    speller_.Release();
  }
}

void Driver::ReleaseAll(Keys& keys) {
  keys_.ReleaseAll(keys.changes);
  // A trigger still held spells again only after another Spelling(true).
  spelling_ = false;
  speller_.Release();
  stickMove_.reset();
}

void SendToMachine(const Keys& keys) {
  SendToMachine(keys.changes);
  for (const Tap& tap : keys.taps) {
    machine::KeyPressed(tap.code, tap.character);
    machine::KeyReleased(tap.code);
  }
}

}  // namespace host::pad
