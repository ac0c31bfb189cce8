// The time of day as the game reads it, and the frame pacing wait.
#include "shared/clock.h"

#include <cmath>

#include "host/host.h"

namespace shell {

float ClockSeconds() {
  const host::TimeOfDay t = host::GetTimeOfDay();
  const int32_t hundredths =
      ((60 * int32_t(t.hours) + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
  // Below 2^24, so the single-precision value is exact before the division.
  return static_cast<float>(hundredths) / 100.0f;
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
