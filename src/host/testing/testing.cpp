/*
 * Runs game code on one headless machine at a time, kept here and registered as the active
 * backend. StartMachine comes first and replaces any earlier machine; key events and yields then
 * act on it in virtual time.
 */
#include "host/testing/testing.h"

#include <memory>

#include "host/headless/headless.h"
#include "host/host.h"
#include "host/machine/machine.h"

namespace host::testing {
namespace {
std::unique_ptr<HeadlessBackend> backend;
}

std::string StartMachine(const MachineSetup& setup) {
  StopMachine();
  Script script;
  std::string error;
  if (!ParseScript(setup.script, script, error)) return "script line " + error;
  int64_t dayNs = 0;
  if (!ParseClock(setup.clock, dayNs)) return "bad clock " + setup.clock;
  machine::Reset();
  machine::SetDataDirectory(setup.dataDir);
  machine::SetSaveDirectory("");
  backend =
      std::make_unique<HeadlessBackend>(ScriptPlayer(std::move(script), false, nullptr), dayNs, "");
  backend->SetStopNs(setup.stopAfterMs * 1'000'000);
  SetActiveBackend(backend.get());
  return {};
}

int RunGame(const std::function<void()>& code) {
  try {
    code();
  } catch (const ProgramEnd& end) {
    machine::ProgramEnded(end.status);
    return end.status;
  }
  return -1;
}

double NowMs() { return backend ? backend->NowNs() / 1e6 : 0.0; }

void PressKey(uint16_t code) { machine::KeyPressed(code, machine::CharacterOfKey(code)); }
void ReleaseKey(uint16_t code) { machine::KeyReleased(code); }

void AdvanceMs(double ms) {
  const double until = NowMs() + ms;
  while (NowMs() < until) Yield();
}

void StopMachine() {
  // Unregistered before it is destroyed, so the active backend never points at a dead object.
  SetActiveBackend(nullptr);
  backend.reset();
}

}  // namespace host::testing
