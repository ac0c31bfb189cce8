// The headless host: no window, no sound device, virtual time that moves
// only at yields. The same inputs give the same outputs on every machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/machine/backend.h"
#include "host/machine/speaker.h"
#include "host/scripted/script_player.h"
#include "host/scripted/wav_file.h"

namespace host {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(ScriptPlayer player, int64_t clockDayNs, std::string wavFile);
  int64_t NowNs() override { return nowNs_; }
  int64_t DayNs() override { return clockDayNs_ + nowNs_; }
  void Yield() override;
  void SpeakerTone(uint32_t hz, double milliseconds) override;
  int SpeakerQueueLength() override;
  void Shutdown(int status) override;
  // Starts the --wav file, if there is one; an error text, or empty.
  std::string OpenWav();

  // Lets a test move the stop time of a run.
  void SetStopNs(int64_t stopNs) { stopNs_ = stopNs; }

 private:
  int64_t NextMomentNs() const;
  // False when the sound could not be written (said then).
  bool RenderSoundUntil(int64_t ns);

  ScriptPlayer player_;
  int64_t clockDayNs_;
  int64_t nowNs_ = 0;
  // The next retrace edge and timer tick after edgesFromNs_ (none at first).
  mutable int64_t edgesFromNs_ = 0, retraceEdgeNs_ = -1, tickEdgeNs_ = -1;
  int64_t stopNs_;
  Speaker speaker_;
  std::string wavFile_;
  WavWriter wav_;
  int64_t samplesRendered_ = 0;
};

// The --clock text "HH:MM:SS.CC" as nanoseconds since midnight.
bool ParseClock(const std::string& text, int64_t& dayNs);

}  // namespace host
