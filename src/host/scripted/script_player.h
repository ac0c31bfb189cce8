// Plays a script into the machine as time passes, in either host.
#pragma once

#include <cstdint>

#include "host/script.h"

namespace host {

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  explicit ScriptPlayer(Script script, bool hasScript);
  // Applies every event due at nowNs; ends the run for `close` and `end`.
  void Dispatch(int64_t nowNs);
  // The time of the next event, or -1.
  int64_t NextEventNs() const;
  // When the run stops by itself: 1000 ms after the last line.
  int64_t StopNs() const { return stopNs_; }

 private:
  Script script_;
  size_t next_ = 0;
  int64_t stopNs_ = 1'000'000'000;
};

}  // namespace host
