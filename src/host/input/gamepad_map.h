// A game controller as PC keys: which key each button and direction
// stands for, and the keys held as the controller moves. Knows no SDL.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host::pad {

// What a controller can do; the stick and the d-pad share the directions.
enum class Input : uint8_t {
  kA,
  kB,
  kX,
  kY,
  kBack,
  kStart,
  kLeftShoulder,
  kRightShoulder,
  kUp,
  kDown,
  kLeft,
  kRight,
  kRightTrigger,  // the N of "Are you sure?(Y/N)"
};
constexpr int kInputCount = 13;

// The set-1 code (+ 0xE000 after E0h) each input sends; 0 sends nothing.
using Mapping = std::array<uint16_t, kInputCount>;
Mapping DefaultMapping();

// The name of an input in the settings file ("a", "left-shoulder", ...).
std::string_view InputName(Input input);
std::optional<Input> InputByName(std::string_view name);

// The stick's dead zone, in per cent of its travel from the centre.
constexpr int kDefaultDeadZonePercent = 25;

struct KeyChange {
  uint16_t code;
  bool down;
  friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

// Presses and releases the machine's keys as a controller's changes say.
void SendToMachine(const std::vector<KeyChange>& changes);

// The keys one controller holds. A key stays down while any input mapped
// to it is held, so the stick and the d-pad never let go of each other's.
class Translator {
 public:
  Translator(const Mapping& mapping, int deadZonePercent);

  // A button or d-pad direction went down or up.
  void Button(Input input, bool down, std::vector<KeyChange>& changes);
  // The left stick moved (SDL's axes: -32768..32767, down is positive).
  void Stick(int x, int y, std::vector<KeyChange>& changes);
  // Everything goes up (the controller was unplugged).
  void ReleaseAll(std::vector<KeyChange>& changes);
  bool AnyHeld() const;

 private:
  // Buttons and d-pad, then the stick's four directions.
  static constexpr int kSources = kInputCount + 4;
  void Set(int source, bool on, std::vector<KeyChange>& changes);
  uint16_t CodeOf(int source) const;

  Mapping mapping_;
  int deadZone_;  // in axis units
  std::array<bool, kSources> on_{};
};

}  // namespace host::pad
