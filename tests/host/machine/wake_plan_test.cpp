#include "host/machine/wake_plan.h"

#include <gtest/gtest.h>

namespace {

using host::FrameWakes;
constexpr int64_t kMs = 1'000'000;

TEST(FrameWakes, SleepsForAMomentButNoSoonerThanAFrameAfterTheLastWake) {
  FrameWakes wakes;
  EXPECT_EQ(wakes.SleepUntilNs(3 * kMs), 3 * kMs);  // nothing woke it yet
  wakes.Woke(100 * kMs);
  // The retrace 2 ms on is seen a frame after the wake-up, with what comes
  // between; a moment further off is slept to exactly.
  EXPECT_EQ(wakes.SleepUntilNs(102 * kMs), 100 * kMs + FrameWakes::kFrameNs);
  EXPECT_EQ(wakes.SleepUntilNs(100 * kMs + FrameWakes::kFrameNs), 100 * kMs + FrameWakes::kFrameNs);
  EXPECT_EQ(wakes.SleepUntilNs(150 * kMs), 150 * kMs);
}

TEST(FrameWakes, AYieldReturnsAtTheMomentItWaitedForUnlessTooFarBehind) {
  struct Case {
    int64_t wakeNs, realNs, seenNs;
  };
  const Case cases[] = {
      {10 * kMs, 4 * kMs, 4 * kMs},    // a key woke it first: now
      {10 * kMs, 10 * kMs, 10 * kMs},  // on time
      {10 * kMs, 26 * kMs, 10 * kMs},  // a frame late: the moment itself, caught up later
      {10 * kMs, 10 * kMs + FrameWakes::kMostBehindNs, 10 * kMs},
      // Further behind, the game loses the time, as on a PC too slow.
      {10 * kMs, 11 * kMs + FrameWakes::kMostBehindNs, 11 * kMs + FrameWakes::kMostBehindNs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameWakes::SeenNs(c.wakeNs, c.realNs), c.seenNs) << c.wakeNs << " " << c.realNs;
  }
}

}  // namespace
