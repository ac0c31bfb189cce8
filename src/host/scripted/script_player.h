// Plays a script into the machine as time passes, in either host.
#pragma once

#include <cstdint>

#include "host/scripted/image_files.h"
#include "host/scripted/script.h"

namespace host {

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  // `writePng` takes the script's shots; without one a shot is an error.
  ScriptPlayer(Script script, bool hasScript, ScreenPngWriter writePng);
  // Applies every event due at nowNs; ends the run for `close` and `end`.
  void Dispatch(int64_t nowNs);
  // The time of the next event, or -1.
  int64_t NextEventNs() const;
  // When the run stops by itself: 1000 ms after the last line.
  int64_t StopNs() const { return stopNs_; }

 private:
  Script script_;
  ScreenPngWriter writePng_ = nullptr;
  size_t next_ = 0;
  int64_t stopNs_ = 1'000'000'000;
};

}  // namespace host
