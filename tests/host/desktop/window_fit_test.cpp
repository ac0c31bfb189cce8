// The window's scale: the largest that fits the desktop.
#include "host/desktop/window_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(HostWindowFit, ScaleIsTheLargestWholeMultipleThatFitsWithTheTitleBar) {
  struct Case {
    int w, h, pictureHeight, expected;
  };
  const Case cases[] = {
      {1280, 1024, 240, 4},  // 960 + 48 <= 1024
      {1920, 1080, 240, 4},  // 1008 <= 1080; 5 needs 1248
      {3840, 2160, 240, 8},  // 1968 <= 2160
      {1280, 1007, 240, 3},  // one row short of 4
      {1280, 1024, 200, 4},  // square pixels: 1280 wide is the limit
      {640, 400, 240, 1},    // a tiny desktop still gets a window
      {100, 100, 240, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::window_fit::LargestScale(c.w, c.h, 320, c.pictureHeight), c.expected)
        << c.w << "x" << c.h;
}

TEST(HostWindowFit, FillsAScreenWithNoRoomForTwiceThePicture) {
  struct Case {
    int w, h;
    bool fills;
  };
  // 240 rows are the 4:3 picture's; the title bar needs its own room.
  const Case cases[] = {{640, 480, true},  {480, 320, true},    {800, 480, true},
                        {800, 600, false}, {1280, 1024, false}, {640, 528, false}};
  for (const Case& c : cases)
    EXPECT_EQ(host::window_fit::FillsTheScreen(c.w, c.h, 320, 240), c.fills) << c.w << "x" << c.h;
}

}  // namespace
