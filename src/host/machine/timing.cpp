#include "host/machine/timing.h"

#include <algorithm>

namespace host::timing {
namespace {

constexpr int64_t kRefreshMilliHz = 70'086;  // 70.086 Hz
constexpr int64_t kNsPerRefreshMilliHz = kNsPerSecond * 1000;
// A tick lasts 65536 / 1193182 s: in lowest terms 2^15 * 10^9 / 596591 ns,
// and a nanosecond is 596591 / (1953125 * 2^24) of a tick.
constexpr int64_t kTimerHalfHz = 596'591;
constexpr int64_t kFivePow9 = 1'953'125;
constexpr int kTickShift = 24;
constexpr int kTickNsShift = 15;

// x = q * den + r with 0 <= r < den, for either sign of x.
struct Split {
  int64_t q, r;
};
Split SplitBy(int64_t x, int64_t den) {
  Split s{x / den, x % den};
  if (s.r < 0) {
    --s.q;
    s.r += den;
  }
  return s;
}

int64_t WithinDay(int64_t dayNs) {
  dayNs %= kDayNs;
  return dayNs < 0 ? dayNs + kDayNs : dayNs;
}

}  // namespace

int64_t MulDivFloor(int64_t x, int64_t num, int64_t den) {
  const Split s = SplitBy(x, den);
  return s.q * num + s.r * num / den;
}

int64_t MulDivCeil(int64_t x, int64_t num, int64_t den) {
  const Split s = SplitBy(x, den);
  return s.q * num + (s.r * num + den - 1) / den;
}

int64_t RefreshStartNs(int64_t k) { return MulDivCeil(k, kNsPerRefreshMilliHz, kRefreshMilliHz); }

int64_t RefreshIndex(int64_t runNs) {
  int64_t k = MulDivFloor(runNs, kRefreshMilliHz, kNsPerRefreshMilliHz);
  while (RefreshStartNs(k + 1) <= runNs) ++k;
  while (k > 0 && RefreshStartNs(k) > runNs) --k;
  return k;
}

bool RetraceAt(int64_t runNs) { return runNs - RefreshStartNs(RefreshIndex(runNs)) < kRetraceOnNs; }

int64_t NextRetraceEdgeNs(int64_t runNs) {
  const int64_t k = RefreshIndex(runNs);
  const int64_t off = RefreshStartNs(k) + kRetraceOnNs;
  return runNs < off ? off : RefreshStartNs(k + 1);
}

// Dividing by 1953125 and then by 2^24 floors as one division by their
// product would.
int64_t TicksAt(int64_t dayNs) { return MulDivFloor(dayNs, kTimerHalfHz, kFivePow9) >> kTickShift; }

int64_t TickStartNs(int64_t tick) {
  return MulDivCeil(tick * (int64_t{1} << kTickNsShift), kNsPerSecond, kTimerHalfHz);
}

TimeOfDay TimeOfDayAt(int64_t dayNs) {
  const int64_t ticks = TicksAt(WithinDay(dayNs));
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

TimeOfDay TimeOfDayCache::At(int64_t dayNs) {
  if (dayNs >= from_ && dayNs < to_) return reading_;
  reading_ = TimeOfDayAt(dayNs);
  // The tick's bounds on the caller's scale, which may run past midnight:
  // the day's last tick is cut short there.
  const int64_t day = WithinDay(dayNs);
  const int64_t tick = TicksAt(day);
  from_ = dayNs - day + TickStartNs(tick);
  to_ = dayNs - day + std::min(TickStartNs(tick + 1), kDayNs);
  return reading_;
}

}  // namespace host::timing
