/*
 * Converts between nanoseconds and two periodic signals, the display refresh and the timer
 * overflow, in integers only. Start times round up and indexes round down, so a period's start is
 * the first nanosecond that counts as part of it. Products are formed in 128 bits because they can
 * outgrow 64.
 */
#include "host/timing.h"

#include <algorithm>

namespace host::timing {
namespace {

using Wide = __int128;

constexpr int64_t kRefreshMilliHz = 70'086;  // 70.086 Hz
constexpr int64_t kTimerHz = 1'193'182;
constexpr int64_t kTicksPerTimerOverflow = 65'536;

// Ceiling division for non-negative values.
Wide CeilDiv(Wide a, Wide b) { return (a + b - 1) / b; }

}  // namespace

int64_t RefreshStartNs(int64_t k) {
  return static_cast<int64_t>(CeilDiv(Wide(k) * kNsPerSecond * 1000, kRefreshMilliHz));
}

int64_t RefreshIndex(int64_t runNs) {
  // The loops below hold this estimate to RefreshStartNs, so both agree at a boundary: 14,268,184
  // ns is still refresh 0, 14,268,185 ns is refresh 1.
  int64_t k = static_cast<int64_t>(Wide(runNs) * kRefreshMilliHz / (Wide(kNsPerSecond) * 1000));
  while (RefreshStartNs(k + 1) <= runNs) ++k;
  while (k > 0 && RefreshStartNs(k) > runNs) --k;
  return k;
}

bool RetraceAt(int64_t runNs) { return runNs - RefreshStartNs(RefreshIndex(runNs)) < kRetraceOnNs; }

// The result is strictly later than runNs: at exactly `off` the retrace is already over, so the
// next refresh start is the answer.
int64_t NextRetraceEdgeNs(int64_t runNs) {
  const int64_t k = RefreshIndex(runNs);
  const int64_t off = RefreshStartNs(k) + kRetraceOnNs;
  return runNs < off ? off : RefreshStartNs(k + 1);
}

int64_t TicksAt(int64_t dayNs) {
  return static_cast<int64_t>(Wide(dayNs) * kTimerHz /
                              (Wide(kNsPerSecond) * kTicksPerTimerOverflow));
}

int64_t TickStartNs(int64_t tick) {
  return static_cast<int64_t>(
      CeilDiv(Wide(tick) * kNsPerSecond * kTicksPerTimerOverflow, kTimerHz));
}

TimeOfDay TimeOfDayAt(int64_t dayNs) {
  dayNs %= kDayNs;
  if (dayNs < 0) dayNs += kDayNs;
  // The day's last tick, 1,573,042, would convert to 8,640,010 hundredths, hence the cap below.
  const int64_t ticks = TicksAt(dayNs);
  // The conversion runs a little fast; the reading never reaches 24:00.
  int64_t hundredths = std::min<int64_t>(ticks * 327'680 / 59'659, 8'639'999);
  TimeOfDay t{};
  t.hours = static_cast<uint8_t>(hundredths / 360'000 % 24);
  hundredths %= 360'000;
  t.minutes = static_cast<uint8_t>(hundredths / 6'000);
  hundredths %= 6'000;
  t.seconds = static_cast<uint8_t>(hundredths / 100);
  t.hundredths = static_cast<uint8_t>(hundredths % 100);
  return t;
}

}  // namespace host::timing
