// A headless machine for in-process tests: the game's procedures run
// against it exactly as in a headless run, in virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host::testing {

struct MachineSetup {
  std::string dataDir = ".";
  std::string script;  // script text, as for --script
  std::string clock = "12:00:00.00";
  int64_t stopAfterMs = 600'000;  // the run ends here at the latest
};

// Resets every device and starts virtual time at 0. A bad script or clock
// fails the calling test's ASSERT through the returned text (empty if ok).
std::string StartMachine(const MachineSetup& setup);

// Runs game code until it returns or ends the program. Returns the exit
// status, or -1 if the code returned by itself.
int RunGame(const std::function<void()>& code);

// Virtual time since StartMachine.
double NowMs();

// Key events right now, as if from the keyboard (code + 0xE000 for keys
// that send E0h first).
void PressKey(uint16_t code);
void ReleaseKey(uint16_t code);

// Yields until `ms` of virtual time have passed.
void AdvanceMs(double ms);

// Stops the current machine (the next Start makes a new one).
void StopMachine();

}  // namespace host::testing
