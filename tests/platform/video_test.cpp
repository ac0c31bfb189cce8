/*
 * Checks clearing and copying of 64000-byte pages, the wait for the retrace and the setting of the
 * video mode. The page tests compare whole buffers and start no machine; the other two start one,
 * because they depend on its virtual clock, its screen and its DAC.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/fixture.h"

namespace {

using platform_test::TestPage;

constexpr double kRefreshMs = 1000.0 / 70.086;

TEST(PlatformVideo, ClearPageUsesOnlyTheLowByteOfTheColour) {
  struct Case {
    int16_t colour;
    uint8_t fill;
  };
  // 257 is 0101h, whose low byte is 1, and -1 is FFFFh, which fills with 255.
  const Case cases[] = {{0, 0}, {7, 7}, {256, 0}, {257, 1}, {-1, 255}};
  for (const Case& c : cases) {
    // 5Ah is none of the expected fills, so a byte that was missed would show.
    TestPage page(0x5A);
    platform::ClearPage(page.data(), c.colour);
    EXPECT_EQ(page.bytes, TestPage(c.fill).bytes) << c.colour;
  }
}

TEST(PlatformVideo, CopyPageCopiesAllBytesAndLeavesAPageCopiedOntoItselfUnchanged) {
  TestPage source;
  // The pattern repeats only after 256 bytes, so most shifted or misplaced copies would differ
  // from the source.
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i * 7);
  TestPage dest(0xFF);
  platform::CopyPage(dest.data(), source.data());
  EXPECT_EQ(dest.bytes, source.bytes);
  platform::CopyPage(dest.data(), dest.data());
  EXPECT_EQ(dest.bytes, source.bytes);
}

TEST(PlatformVideo, CreateBackPageClearsItToColourZero) {
  // The page is filled with 9 first, so zeros left from before cannot pass for a clear.
  platform::ClearPage(platform::backPageSeg, 9);
  platform::CreateBackPage();
  EXPECT_EQ(std::vector<uint8_t>(platform::backPageSeg, platform::backPageSeg + 64000),
            TestPage(0).bytes);
}

TEST(PlatformVideo, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  struct Case {
    const char* what;
    double startMs;  // virtual time of the call
    double returnMs;
  };
  // A retrace starts at time 0 and is still active at 1 ms. A call inside it must not return at
  // once but wait for the next start at 14.27 ms. From 16.27 ms the next start is at 28.54 ms.
  const Case cases[] = {
      {"during a retrace: the one after it", 0.0, kRefreshMs},
      {"late in a retrace", 1.0, kRefreshMs},
      {"between retraces", 5.0, kRefreshMs},
      {"one frame later", kRefreshMs + 2.0, 2 * kRefreshMs},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(host::testing::StartMachine({}), "");
    host::testing::AdvanceMs(c.startMs);
    EXPECT_EQ(host::testing::RunGame(platform::WaitRetrace), -1);
    EXPECT_NEAR(host::testing::NowMs(), c.returnMs, 0.01) << c.what;
    EXPECT_TRUE(host::RetraceActive()) << c.what;
  }
  host::testing::StopMachine();
}

TEST(PlatformVideo, SetVgaModeClearsTheScreenAndLoadsTheDefaultPalette) {
  ASSERT_EQ(host::testing::StartMachine({}), "");
  std::memset(host::ScreenPage(), 3, 64000);
  host::DacWriteIndex(0);
  // 256 colours of three components make 768 writes, all the same grey, so the default palette has
  // to replace them.
  for (int i = 0; i < 768; ++i) host::DacWriteData(33);
  platform::SetVgaMode();
  const uint8_t* screen = platform::ScreenSeg();
  EXPECT_EQ(std::vector<uint8_t>(screen, screen + 64000), TestPage(0).bytes);
  EXPECT_EQ(std::memcmp(host::DacTable(), host::DefaultPalette(), 768), 0);
  host::testing::StopMachine();
}

}  // namespace
