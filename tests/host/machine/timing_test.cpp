/*
 * Checks the clock arithmetic for the screen refresh and the system tick, moment by moment in
 * whole nanoseconds. First come hand-worked values: the edges of the retrace, the time of day at
 * chosen ticks, and tick starts against the tick count. Then the cached time of day is compared
 * with the direct reading, and the 64-bit formulas with the same ones in 128 bits. Edges are where
 * rounding shows, so most checks come in pairs, at an edge and one nanosecond before it.
 */
#include "host/machine/timing.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace host::timing;

TEST(HostTiming, RetraceIsOnForTheFirstPartOfEachRefresh) {
  EXPECT_TRUE(RetraceAt(0));
  EXPECT_TRUE(RetraceAt(kRetraceOnNs - 1));
  EXPECT_FALSE(RetraceAt(kRetraceOnNs));
  const int64_t second = RefreshStartNs(1);
  EXPECT_NEAR(second, 14'268'185, 1);  // 1 / 70.086 Hz
  EXPECT_FALSE(RetraceAt(second - 1));
  EXPECT_TRUE(RetraceAt(second));
  // The next edge lies strictly after the moment asked about: at kRetraceOnNs itself the answer is
  // the start of the next refresh, so a wait from one edge to the next moves on.
  EXPECT_EQ(NextRetraceEdgeNs(0), kRetraceOnNs);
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
  // At noon, 786521 * 327680 / 59659 = 4320005.4 hundredths, hence .05. By the end of the day the
  // same product passes 8640000, so the kDayNs - 1 row needs the reading held at 23:59:59.99.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {54'000'000, 0, 0, 0, 0},                   // still tick 0
      {55'000'000, 0, 0, 0, 5},                   // tick 1: 327680 / 59659 = 5.49
      {110'000'000, 0, 0, 0, 10},                 // tick 2: 10.98
      {12LL * 3600 * kNsPerSecond, 12, 0, 0, 5},  // tick 786521.3 reads .05
      {kDayNs - 1, 23, 59, 59, 99},               // never 24:00
      {kDayNs, 0, 0, 0, 0},                       // midnight wraps
  };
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
    const int64_t start = TickStartNs(tick);
    EXPECT_EQ(TicksAt(start), tick);
    EXPECT_EQ(TicksAt(start - 1), tick - 1);
  }
}

// The reading kept for a tick is the reading itself wherever the clock goes
// next: along a tick, over its edges both ways, back and forth over
// midnight, where the day's last tick is cut short.
TEST(HostTiming, CachedTimeOfDayIsTheReadingItself) {
  const int64_t one = TickStartNs(1), noon = TickStartNs(786'521);
  const int64_t last = TickStartNs(1'573'040);
  std::vector<int64_t> moments = {0,
                                  one - 1,
                                  one,
                                  one - 1,
                                  0,
                                  noon,
                                  noon - 1,
                                  last - 1,
                                  last,
                                  kDayNs - 1,
                                  kDayNs,
                                  kDayNs - 1,
                                  -1,
                                  0,
                                  -one,
                                  -one - 1,
                                  kDayNs + one - 1,
                                  kDayNs + one,
                                  3 * kDayNs + noon,
                                  noon};
  for (int64_t ns = noon - 3 * one; ns < noon + 3 * one; ns += 997'331) moments.push_back(ns);
  // One cache serves the whole list, so the order of the moments matters: each reading may meet
  // what the one before it left behind.
  TimeOfDayCache cache;
  auto fields = [](host::TimeOfDay t) {
    return std::array<int, 4>{t.hours, t.minutes, t.seconds, t.hundredths};
  };
  for (int64_t ns : moments) EXPECT_EQ(fields(cache.At(ns)), fields(TimeOfDayAt(ns))) << ns;
}

// The clocks' edges in 64 bits agree with the same formulas worked in 128,
// over a run of weeks and a whole day, at and beside each edge.
TEST(HostTiming, EdgesAreExactWithoutWideArithmetic) {
  using Wide = __int128;
  auto ceilDiv = [](Wide a, Wide b) { return static_cast<int64_t>((a + b - 1) / b); };
  // 70'086 periods last exactly 1000 seconds, so that start needs no rounding, while its
  // neighbours do.
  const int64_t periods[] = {0, 1, 69, 70, 70'085, 70'086, 70'087, 1'234'567, 99'999'999};
  for (int64_t k : periods) {
    const int64_t start = ceilDiv(Wide(k) * 1'000'000'000'000, 70'086);
    EXPECT_EQ(RefreshStartNs(k), start) << k;
    EXPECT_TRUE(RetraceAt(start)) << k;
    if (k > 0) {
      EXPECT_FALSE(RetraceAt(start - 1)) << k;
      EXPECT_EQ(NextRetraceEdgeNs(start - 1), start) << k;
    }
  }
  // 596'591 is half of 1'193'182, so that tick starts at exactly 32768 seconds.
  const int64_t ticks[] = {0, 1, 2, 596'590, 596'591, 596'592, 786'521, 1'573'039, 1'573'040};
  for (int64_t t : ticks) {
    const int64_t start = ceilDiv(Wide(t) * 65'536'000'000'000, 1'193'182);
    EXPECT_EQ(TickStartNs(t), start) << t;
    for (int64_t ns : {start - 1, start, start + 1, start + 54'924'999}) {
      // Wide division cuts towards zero, so it is no yardstick for a floor below zero.
      if (ns < 0) continue;
      EXPECT_EQ(TicksAt(ns), static_cast<int64_t>(Wide(ns) * 1'193'182 / 65'536'000'000'000)) << ns;
    }
  }
  EXPECT_EQ(MulDivFloor(-1, 44'100, kNsPerSecond), -1) << "floors below zero too";
  // Forty days in nanoseconds times 44'100 is about 1.5e20, past the 9.2e18 that 64 bits hold.
  EXPECT_EQ(MulDivFloor(kDayNs * 40 + 7, 44'100, kNsPerSecond),
            static_cast<int64_t>(Wide(kDayNs * 40 + 7) * 44'100 / kNsPerSecond));
}

}  // namespace
