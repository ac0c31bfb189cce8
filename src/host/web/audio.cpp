/*
 * Feeds queued tones to the page as float samples and decides when its sound may sleep. The first
 * Render switches CatchUp from discarding samples by the clock to watching for an idle queue; from
 * then on Render alone consumes the queue.
 */
#include "host/web/audio.h"

#include <emscripten.h>

#include <algorithm>

#include "host/machine/volume.h"

namespace host::web {
namespace {

EM_JS(void, PageSoundSleeps, (int asleep), { Module.page.soundSleeps(Boolean(asleep)); });

}  // namespace

void Audio::Tone(uint32_t hz, double milliseconds) {
  emptySinceNs_ = -1;
  if (asleep_) {
    asleep_ = false;
    PageSoundSleeps(0);
  }
  speaker_.Enqueue(hz, milliseconds);
}

void Audio::CatchUp(int64_t nowNs) {
  if (sounding_) {
    if (asleep_) return;
    if (speaker_.QueueLength() != 0) {
      emptySinceNs_ = -1;
    } else if (emptySinceNs_ < 0) {
      // The silence is timed from the first call that finds the queue empty; Tone resets it.
      emptySinceNs_ = nowNs;
    } else if (nowNs - emptySinceNs_ >= kIdleNs) {
      asleep_ = true;
      PageSoundSleeps(1);
    }
    return;
  }
  // Computed from the total run time, not per call, so rounding never accumulates.
  const int64_t target =
      static_cast<int64_t>(static_cast<__int128>(nowNs) * kSampleRate / 1'000'000'000);
  if (target > samplesSkipped_) speaker_.Skip(target - samplesSkipped_);
  samplesSkipped_ = std::max(samplesSkipped_, target);
}

// Returns the object's own buffer, which the next call overwrites. A count of 700 is made in runs
// of 512 and 188.
const float* Audio::Render(int count) {
  sounding_ = true;
  int16_t samples[512];
  count = std::clamp(count, 0, kMaxSamples);
  for (int done = 0; done < count;) {
    const int n = std::min(512, count - done);
    speaker_.Render(samples, n);
    ApplyVolume(samples, n, volume_);
    for (int i = 0; i < n; ++i) out_[done + i] = samples[i] / 32768.0f;
    done += n;
  }
  return out_;
}

}  // namespace host::web
