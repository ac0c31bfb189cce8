// The time of day as the game reads it, and the frame pacing wait.
#include "shared/clock.h"

#include <cmath>
#include <cstring>

#include "host/host.h"

namespace shell {

namespace {

// The last reading and its seconds: a busy frame reads the clock a hundred
// times within one tick, and the division need not be made again for each.
// The first reading, 0:00:00.00, is 0 seconds.
uint32_t lastReading = 0;
float lastSeconds = 0;

uint32_t Packed(const host::TimeOfDay& t) {
  uint32_t packed;
  static_assert(sizeof packed == sizeof t);
  std::memcpy(&packed, &t, sizeof packed);
  return packed;
}

}  // namespace

float ClockSeconds() {
  const host::TimeOfDay t = host::GetTimeOfDay();
  if (Packed(t) == lastReading) return lastSeconds;
  const int32_t hundredths =
      ((60 * int32_t(t.hours) + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
  lastReading = Packed(t);
  // Below 2^24, so the single-precision value is exact before the division.
  lastSeconds = static_cast<float>(hundredths) / 100.0f;
  return lastSeconds;
}

void Delay(int16_t n) {
  double start = ClockSeconds();
  // In the last two seconds of the day the wait is measured from midnight,
  // where the clock is about to fall back to.
  if (start > 86398) start = 0;
  const float bound = static_cast<float>(n) * 0.01f;
  for (;;) {
    const double reading = ClockSeconds();
    if (std::fabs(reading - start) >= bound) return;
    host::Yield();
  }
}

}  // namespace shell
