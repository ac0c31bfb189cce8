#include "host/web/audio.h"

#include <algorithm>

#include "host/machine/volume.h"

namespace host::web {

void Audio::CatchUp(int64_t nowNs) {
  if (sounding_) return;
  const int64_t target =
      static_cast<int64_t>(static_cast<__int128>(nowNs) * kSampleRate / 1'000'000'000);
  if (target > samplesSkipped_) speaker_.Skip(target - samplesSkipped_);
  samplesSkipped_ = std::max(samplesSkipped_, target);
}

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
