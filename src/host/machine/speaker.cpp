#include "host/machine/speaker.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVolume = 0.22;       // well below full scale
constexpr double kLowPassHz = 4500.0;  // takes the edge off the square
constexpr double kDcBlockHz = 100.0;   // the speaker cone cannot hold a level

// The integral of the unit square wave (+1 then -1) over [0, phase); it is
// periodic, so averaging the wave over any interval needs only its ends.
double SquareIntegral(double phase) { return phase < 0.5 ? phase : 1.0 - phase; }

}  // namespace

Speaker::Speaker(int sampleRate)
    : sampleRate_(sampleRate),
      lowPassGain_(1.0 - std::exp(-2.0 * kPi * kLowPassHz / sampleRate)),
      dcBlockPole_(std::exp(-2.0 * kPi * kDcBlockHz / sampleRate)) {}

void Speaker::Enqueue(uint32_t hz, double milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The game waits for room long before the ring fills; a tone beyond it
  // would be dropped rather than overwrite one still to sound.
  if (count_ == kCapacity) return;
  queue_[(head_ + count_) % kCapacity] = {hz, milliseconds * sampleRate_ / 1000.0};
  ++count_;
}

int Speaker::QueueLength() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

double Speaker::NextSample() {
  uint32_t hz = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (count_ > 0 && queue_[head_].samplesLeft <= 0.0) {
      head_ = (head_ + 1) % kCapacity;
      --count_;
    }
    if (count_ > 0) {
      hz = queue_[head_].hz;
      queue_[head_].samplesLeft -= 1.0;
    }
  }
  double level = 0.0;
  if (hz > 0) {
    // The timer divides its clock by a whole number.
    const double divisor = std::round(1193182.0 / hz);
    const double step = 1193182.0 / divisor / sampleRate_;
    // The phase is a fraction of the period and carries over unchanged from
    // tone to tone, so a change of pitch does not click. Each sample is the
    // mean of the wave over its interval: a band-limited edge.
    double end = phase_ + step;
    const double ahead = SquareIntegral(end - std::floor(end)) - SquareIntegral(phase_);
    level = ahead / step;
    phase_ = end - std::floor(end);
  }
  lowPass_ += lowPassGain_ * (level - lowPass_);
  dcOutput_ = lowPass_ - dcInput_ + dcBlockPole_ * dcOutput_;
  dcInput_ = lowPass_;
  return dcOutput_ * kVolume;
}

void Speaker::Render(int16_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    double v = NextSample() * 32767.0;
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
}

void Speaker::Skip(int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (count > 0 && count_ > 0) {
    Tone& tone = queue_[head_];
    if (tone.samplesLeft <= 0.0) {
      head_ = (head_ + 1) % kCapacity;
      --count_;
      continue;
    }
    // A tone lasts as many samples as Render would take from it.
    const int64_t taken =
        std::min<int64_t>(count, static_cast<int64_t>(std::ceil(tone.samplesLeft)));
    tone.samplesLeft -= static_cast<double>(taken);
    count -= taken;
  }
}

}  // namespace host
