// The player's volume for the speaker: the DOS speaker had none.
#pragma once

#include <cstdint>

namespace host {

// F9 and F10 turn it down and up by this much.
constexpr int kVolumeStep = 10;

// Scales samples by `percent` (0..100); 100 leaves them exactly as they are.
inline void ApplyVolume(int16_t* samples, int count, int percent) {
  if (percent >= 100) return;
  for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * percent / 100);
}

}  // namespace host
