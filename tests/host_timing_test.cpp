/*
 * Pins down the emulated display and clock timing as pure functions of nanoseconds, with no real
 * clock involved. Most checks sit on a boundary and one nanosecond before it, where a rounding
 * slip would show.
 */
#include <gtest/gtest.h>

#include "host/timing.h"

namespace {

using namespace host::timing;

TEST(HostTiming, RetraceIsOnForTheFirstPartOfEachRefresh) {
  EXPECT_TRUE(RetraceAt(0));
  // The retrace interval includes its start and excludes its end.
  EXPECT_TRUE(RetraceAt(kRetraceOnNs - 1));
  EXPECT_FALSE(RetraceAt(kRetraceOnNs));
  const int64_t second = RefreshStartNs(1);
  EXPECT_NEAR(second, 14'268'185, 1);  // 1 / 70.086 Hz
  EXPECT_FALSE(RetraceAt(second - 1));
  EXPECT_TRUE(RetraceAt(second));
  EXPECT_EQ(NextRetraceEdgeNs(0), kRetraceOnNs);
  // Asked exactly on an edge, the function gives the following one, never the same moment again.
  EXPECT_EQ(NextRetraceEdgeNs(kRetraceOnNs), second);
  // Seventy periods end just before one second.
  EXPECT_LT(RefreshStartNs(70), kNsPerSecond);
  EXPECT_GT(RefreshStartNs(71), kNsPerSecond);
}

TEST(HostTiming, TimeOfDayMovesInWholeTicks) {
  struct Case {
    int64_t dayNs;
    int hours, minutes, seconds, hundredths;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {54'000'000, 0, 0, 0, 0},                   // still tick 0
      {55'000'000, 0, 0, 0, 5},                   // tick 1: 327680 / 59659 = 5.49
      {110'000'000, 0, 0, 0, 10},                 // tick 2: 10.98
      {12LL * 3600 * kNsPerSecond, 12, 0, 0, 5},  // tick 786521.3 reads .05
      {kDayNs - 1, 23, 59, 59, 99},               // never 24:00
      {kDayNs, 0, 0, 0, 0},                       // midnight wraps
  };
  // By the noon case a day holds about 1573042.6 ticks. Tick 1573042 alone would convert to
  // 24:00:00.10, so the last nanosecond must be held at 23:59:59.99.
  for (const Case& c : cases) {
    const host::TimeOfDay t = TimeOfDayAt(c.dayNs);
    EXPECT_EQ(t.hours, c.hours) << c.dayNs;
    EXPECT_EQ(t.minutes, c.minutes) << c.dayNs;
    EXPECT_EQ(t.seconds, c.seconds) << c.dayNs;
    EXPECT_EQ(t.hundredths, c.hundredths) << c.dayNs;
  }
}

TEST(HostTiming, TickStartIsTheFirstMomentOfItsTick) {
  for (int64_t tick : {1, 2, 786'520, 1'573'039}) {
    // A tick rarely begins on a whole nanosecond, so its start has to be rounded up; rounded down,
    // TicksAt(start) would still give the tick before.
    const int64_t start = TickStartNs(tick);
    EXPECT_EQ(TicksAt(start), tick);
    EXPECT_EQ(TicksAt(start - 1), tick - 1);
  }
}

}  // namespace
