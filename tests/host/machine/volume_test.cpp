// The volume: one gain on the samples the audio sends.
#include "host/machine/volume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs one set of samples, both 16-bit extremes among them, through the gain at three volumes and
// compares the results exactly.
TEST(HostVolume, ScalesSamplesAndLeavesThemAloneAtFullVolume) {
  const std::vector<int16_t> original = {0, 1000, -1000, 32767, -32768, 3};
  struct Case {
    int percent;
    std::vector<int16_t> expected;
  };
  // At 50 per cent fractions drop toward zero: 32767 gives 16383 and 3 gives 1.
  const Case cases[] = {
      {100, original},
      {50, {0, 500, -500, 16383, -16384, 1}},
      {0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> samples = original;
    host::ApplyVolume(samples.data(), static_cast<int>(samples.size()), c.percent);
    EXPECT_EQ(samples, c.expected) << c.percent;
  }
}

}  // namespace
