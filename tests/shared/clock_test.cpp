#include "shared/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "host/testing/testing.h"

namespace {

using namespace host::testing;

void Start(const std::string& clock) {
  MachineSetup setup;
  setup.clock = clock;
  ASSERT_EQ(StartMachine(setup), "");
}

TEST(ShellClock, ReadsSecondsSinceMidnightInWholeTimerTicks) {
  struct Case {
    const char* clock;
    float expected;  // within a tick: DOS counts hundredths from whole ticks
  };
  const Case cases[] = {
      {"00:00:00.00", 0.0f},
      {"12:00:00.00", 43200.0f},
      {"01:02:03.40", 3723.4f},
      {"23:59:59.99", 86399.99f},
  };
  for (const Case& c : cases) {
    Start(c.clock);
    const float reading = shell::ClockSeconds();
    EXPECT_NEAR(reading, c.expected, 0.06f) << c.clock;
    // Whole hundredths: the reading is a count of hundredths divided by 100.
    EXPECT_EQ(reading, std::round(reading * 100.0f) / 100.0f) << c.clock;
  }
}

TEST(ShellClock, AdvancesInStepsOfFiveOrSixHundredths) {
  Start("12:00:00.00");
  std::set<float> readings;
  for (int ms = 0; ms < 2000; ++ms) {
    readings.insert(shell::ClockSeconds());
    AdvanceMs(1);
  }
  ASSERT_GE(readings.size(), 36u);  // 18.2 ticks a second
  float previous = *readings.begin();
  for (float r : readings) {
    if (r == previous) continue;
    const int hundredths = static_cast<int>(std::lround((r - previous) * 100));
    EXPECT_TRUE(hundredths == 5 || hundredths == 6) << previous << " -> " << r;
    previous = r;
  }
}

TEST(ShellClock, FallsBackToZeroAtMidnight) {
  Start("23:59:59.90");
  EXPECT_GT(shell::ClockSeconds(), 86399.0f);
  AdvanceMs(200);
  EXPECT_LT(shell::ClockSeconds(), 0.2f);
}

TEST(ShellDelay, WaitsTheHundredthsOnTheTickingClock) {
  struct Case {
    const char* clock;
    int16_t n;
    double minMs, maxMs;  // virtual time the wait took
  };
  const Case cases[] = {
      {"12:00:00.00", 0, 0, 0},    // at once
      {"12:00:00.00", -5, 0, 0},   // a negative bound is always reached
      {"12:00:00.00", 4, 1, 55},   // the first step of the clock
      {"12:00:00.00", 5, 1, 55},   //
      {"12:00:00.00", 6, 1, 110},  // the first or the second step
      {"12:00:00.00", 100, 990, 1060},
      // In the last two seconds the start counts as 0: done at once.
      {"23:59:58.50", 5, 0, 0},
      {"23:59:59.95", 500, 0, 0},
      // Started earlier, the wait ends at the first reading after midnight.
      {"23:59:57.00", 500, 2940, 3060},
      {"23:59:50.00", 6000, 9940, 10060},
  };
  for (const Case& c : cases) {
    Start(c.clock);
    const double before = NowMs();
    EXPECT_EQ(RunGame([&] { shell::Delay(c.n); }), -1) << c.clock << " n=" << c.n;
    const double took = NowMs() - before;
    EXPECT_GE(took, c.minMs) << c.clock << " n=" << c.n;
    EXPECT_LE(took, c.maxMs) << c.clock << " n=" << c.n;
  }
}

TEST(ShellDelay, EndsWhenTheClockHasMovedByTheHundredths) {
  Start("12:00:00.00");
  for (int16_t n : {5, 6, 20, 55}) {
    const float start = shell::ClockSeconds();
    shell::Delay(n);
    const float end = shell::ClockSeconds();
    EXPECT_GE(end - start, n * 0.01f - 0.001f) << n;
    // It ends on the first clock step that reaches the bound.
    EXPECT_LT(end - start, n * 0.01f + 0.06f) << n;
  }
}

}  // namespace
