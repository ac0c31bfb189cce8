// What differs between the window and the headless host: where time comes
// from and what a yield does. The emulated PC itself (machine.cpp) is the
// same for both.
#pragma once

#include <cstdint>

namespace host {

class Backend {
 public:
  virtual ~Backend() = default;
  // Nanoseconds since the run started.
  virtual int64_t NowNs() = 0;
  // The same, read by the host itself (the trace, the recorder): unlike the
  // game's reads, it does not change what the next yield waits for.
  virtual int64_t RunNs() { return NowNs(); }
  // Nanoseconds since midnight at this moment (before the day wrap). It
  // moves only in Yield: the machine reads it once between two yields.
  virtual int64_t DayNs() = 0;
  // One pass of a waiting loop: input, presentation, the passing of time.
  virtual void Yield() = 0;
  virtual void SpeakerTone(uint32_t hz, double milliseconds) = 0;
  virtual int SpeakerQueueLength() = 0;
  // Called once when the program ends, before the exit status is returned.
  virtual void Shutdown(int /*status*/) {}
};

// The backend of this run; set by the host's start-up.
Backend& ActiveBackend();
void SetActiveBackend(Backend* backend);

}  // namespace host
