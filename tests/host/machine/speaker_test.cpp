#include "host/machine/speaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The queue moves on alike whether the samples are synthesised or skipped,
// so a run without a recording waits for its sounds exactly as one with.
TEST(HostSpeaker, SkippingTimeEmptiesTheQueueExactlyAsRenderingDoes) {
  constexpr int kRate = 44100;
  host::Speaker rendered(kRate), skipped(kRate);
  const struct {
    unsigned hz;
    double ms;
  } tones[] = {{65, 22.8}, {0, 3.25}, {78, 22.8}, {0, 3.25}, {93, 0.01}, {104, 1000.0 / kRate}};
  for (const auto& t : tones) {
    rendered.Enqueue(t.hz, t.ms);
    skipped.Enqueue(t.hz, t.ms);
  }
  std::vector<int16_t> out(7);
  for (int step = 0; step < 400; ++step) {
    rendered.Render(out.data(), static_cast<int>(out.size()));
    skipped.Skip(static_cast<int64_t>(out.size()));
    ASSERT_EQ(rendered.QueueLength(), skipped.QueueLength()) << "after " << (step + 1) * 7;
  }
  EXPECT_EQ(skipped.QueueLength(), 0);
}

TEST(HostSpeaker, SoundsATonesAndFallsSilentAfterIt) {
  host::Speaker speaker(44100);
  speaker.Enqueue(440, 10.0);
  std::vector<int16_t> out(441 + 2000);
  speaker.Render(out.data(), static_cast<int>(out.size()));
  int loud = 0;
  for (int i = 0; i < 441; ++i) loud += out[i] > 1000 || out[i] < -1000;
  EXPECT_GT(loud, 200) << "the tone is heard";
  for (size_t i = out.size() - 200; i < out.size(); ++i) EXPECT_LT(std::abs(out[i]), 300) << i;
}

}  // namespace
