/*
 * Turns the state of a controller into key presses and releases. Button, Stick and ReleaseAll all
 * go through Set, which remembers the sources that are on and appends a change only when a key
 * itself goes down or up. SendToMachine then plays such a list to the machine in order.
 */
#include "host/input/gamepad_map.h"

#include <algorithm>

#include "host/machine/machine.h"

namespace host::pad {
namespace {

// Indexed by the value of Input, so the order here must match the enum.
constexpr std::string_view kNames[kInputCount] = {
    "a",  "b",    "x",    "y",     "back",          "start", "left-shoulder", "right-shoulder",
    "up", "down", "left", "right", "right-trigger",
};

constexpr uint16_t kE0 = 0xE000;

}  // namespace

Mapping DefaultMapping() {
  Mapping m{};
  auto set = [&m](Input input, uint16_t code) { m[static_cast<int>(input)] = code; };
  set(Input::kA, 0x1C);              // Enter
  set(Input::kB, 0x01);              // Esc
  set(Input::kX, 0x34);              // . lays a mine
  set(Input::kY, 0x15);              // the Y of "Are you sure?(Y/N)"
  set(Input::kBack, 0x0F);           // Tab
  set(Input::kStart, 0x1C);          // Enter
  set(Input::kLeftShoulder, 0x4A);   // keypad minus
  set(Input::kRightShoulder, 0x4E);  // keypad plus
  set(Input::kUp, kE0 | 0x48);
  set(Input::kDown, kE0 | 0x50);
  set(Input::kLeft, kE0 | 0x4B);
  set(Input::kRight, kE0 | 0x4D);
  set(Input::kRightTrigger, 0x31);  // N: no, go on playing
  return m;
}

std::string_view InputName(Input input) { return kNames[static_cast<int>(input)]; }

std::optional<Input> InputByName(std::string_view name) {
  for (int i = 0; i < kInputCount; ++i)
    if (kNames[i] == name) return static_cast<Input>(i);
  return std::nullopt;
}

// The clamp to 99 keeps the threshold at 32439 or less, so a stick pushed fully over still counts;
// 25 per cent gives 8191.
Translator::Translator(const Mapping& mapping, int deadZonePercent)
    : mapping_(mapping), deadZone_(std::clamp(deadZonePercent, 0, 99) * 32767 / 100) {}

// Sources 13 to 16 are the stick and borrow the codes of kUp to kRight, which must therefore stay
// consecutive in Input.
uint16_t Translator::CodeOf(int source) const {
  if (source < kInputCount) return mapping_[source];
  return mapping_[static_cast<int>(Input::kUp) + (source - kInputCount)];
}

void Translator::Set(int source, bool on, std::vector<KeyChange>& changes) {
  if (on_[source] == on) return;
  const uint16_t code = CodeOf(source);
  auto held = [&] {
    for (int s = 0; s < kSources; ++s)
      if (on_[s] && CodeOf(s) == code) return true;
    return false;
  };
  // Taken before on_ changes, to compare the key's state on both sides. With Enter on both A and
  // Start, pressing Start while A is held adds nothing, and Enter goes up only when the second of
  // them is let go. Code 0 adds no change, though its source is still remembered.
  const bool before = code != 0 && held();
  on_[source] = on;
  const bool after = code != 0 && held();
  if (before != after) changes.push_back({code, after});
}

void Translator::Button(Input input, bool down, std::vector<KeyChange>& changes) {
  Set(static_cast<int>(input), down, changes);
}

// Sets all four directions on each call, so a stick back at the centre releases its own, and a
// diagonal holds two.
void Translator::Stick(int x, int y, std::vector<KeyChange>& changes) {
  // In the order of Input: up, down, left, right.
  Set(kInputCount + 0, y < -deadZone_, changes);
  Set(kInputCount + 1, y > deadZone_, changes);
  Set(kInputCount + 2, x < -deadZone_, changes);
  Set(kInputCount + 3, x > deadZone_, changes);
}

void Translator::ReleaseAll(std::vector<KeyChange>& changes) {
  for (int s = 0; s < kSources; ++s) Set(s, false, changes);
}

bool Translator::AnyHeld() const {
  return std::any_of(on_.begin(), on_.end(), [](bool on) { return on; });
}

void SendToMachine(const std::vector<KeyChange>& changes) {
  for (const KeyChange& change : changes) {
    if (change.down) {
      machine::KeyPressed(change.code, machine::CharacterOfKey(change.code));
    } else {
      machine::KeyReleased(change.code);
    }
  }
}

}  // namespace host::pad
