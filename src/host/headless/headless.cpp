#include "host/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "host/host.h"
#include "host/machine/machine.h"
#include "host/machine/timing.h"
#include "host/scripted/outputs.h"
#include "host/tape/replayer.h"

namespace host {
namespace {

constexpr int kSampleRate = 44100;
constexpr int64_t kMaxStepNs = 1'000'000;  // a yield moves time by at most 1 ms

}  // namespace

HeadlessBackend::HeadlessBackend(ScriptPlayer player, int64_t clockDayNs, std::string wavFile)
    : player_(std::move(player)),
      clockDayNs_(clockDayNs),
      stopNs_(player_.StopNs()),
      speaker_(kSampleRate),
      wavFile_(std::move(wavFile)) {
  machine::SetTypematic(true);
}

int64_t HeadlessBackend::NextMomentNs() const {
  // A replay's time moves as it did in the recorded run.
  if (tape::replayer) return tape::replayer->NextYieldNs();
  int64_t next = nowNs_ + kMaxStepNs;
  auto consider = [&](int64_t t) {
    if (t > nowNs_) next = std::min(next, t);
  };
  consider(player_.NextEventNs());
  // The next retrace edge and timer tick are worked out again only once
  // time has reached them (a busy frame yields a hundred times between two):
  // the first edge after any moment from the last working out up to an edge
  // is that edge.
  if (nowNs_ < edgesFromNs_ || nowNs_ >= retraceEdgeNs_)
    retraceEdgeNs_ = timing::NextRetraceEdgeNs(nowNs_);
  if (nowNs_ < edgesFromNs_ || nowNs_ >= tickEdgeNs_) {
    const int64_t day = (clockDayNs_ + nowNs_) % timing::kDayNs;
    const int64_t nextTick =
        std::min(timing::TickStartNs(timing::TicksAt(day) + 1), timing::kDayNs);
    tickEdgeNs_ = nowNs_ + (nextTick - day);
  }
  edgesFromNs_ = nowNs_;
  consider(retraceEdgeNs_);
  consider(tickEdgeNs_);
  consider(machine::NextTypematicNs());
  consider(stopNs_);
  return next;
}

void HeadlessBackend::Yield() {
  nowNs_ = NextMomentNs();
  if (!RenderSoundUntil(nowNs_)) throw ProgramEnd{1};
  machine::RunTypematic(nowNs_);
  player_.Dispatch(nowNs_);
  if (nowNs_ >= stopNs_ && !tape::replayer) throw ProgramEnd{0};
}

std::string HeadlessBackend::OpenWav() {
  return wavFile_.empty() ? std::string() : wav_.Open(wavFile_, kSampleRate);
}

bool HeadlessBackend::RenderSoundUntil(int64_t ns) {
  const int64_t target = timing::MulDivFloor(ns, kSampleRate, timing::kNsPerSecond);
  if (!wav_.IsOpen()) {
    speaker_.Skip(target - samplesRendered_);
    samplesRendered_ = std::max(samplesRendered_, target);
    return true;
  }
  // Written as it is made, a block at a time: a replay's yield of hours
  // takes no more memory than one of a millisecond.
  std::string error = wav_.Room(target - samplesRendered_);
  int16_t chunk[4096];
  while (error.empty() && samplesRendered_ < target) {
    const int n = static_cast<int>(std::min<int64_t>(std::size(chunk), target - samplesRendered_));
    speaker_.Render(chunk, n);
    error = wav_.Append(chunk, static_cast<size_t>(n));
    samplesRendered_ += n;
  }
  if (error.empty()) return true;
  OutputFailed(wavFile_, "sound", error);
  return false;
}
void HeadlessBackend::SpeakerTone(uint32_t hz, double milliseconds) {
  speaker_.Enqueue(hz, milliseconds);
}

int HeadlessBackend::SpeakerQueueLength() { return speaker_.QueueLength(); }

void HeadlessBackend::Shutdown(int) {
  if (RenderSoundUntil(nowNs_) && wav_.IsOpen()) {
    if (std::string err = wav_.Close(); !err.empty()) OutputFailed(wavFile_, "sound", err);
  }
}

bool ParseClock(const std::string& text, int64_t& dayNs) {
  unsigned h, m, s, c;
  char tail;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &s, &c, &tail) != 4) return false;
  if (h > 23 || m > 59 || s > 59 || c > 99) return false;
  dayNs = ((int64_t(h) * 60 + m) * 60 + s) * 1'000'000'000 + int64_t(c) * 10'000'000;
  return true;
}

}  // namespace host
