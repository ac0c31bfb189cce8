#include <gtest/gtest.h>

#include <algorithm>

#include "host/host.h"
#include "screens/screen_draw.h"

namespace {

uint8_t* Screen() { return host::ScreenPage(); }
uint8_t& At(int x, int y) { return Screen()[y * host::kScreenWidth + x]; }
int Count(uint8_t colour) {
  return static_cast<int>(std::count(Screen(), Screen() + host::kPageBytes, colour));
}

TEST(ScreenDraw, TheCursorRingHoldsItsFill) {
  screens::ClearScreen();
  std::fill(Screen(), Screen() + host::kPageBytes, 24);
  screens::DrawCircle(17, 170, 2.0f, 39);
  screens::FloodFill(17, 170, 40, 39);
  // A 5 x 5 disc without its corners: 12 ring pixels around 9 inside.
  EXPECT_EQ(Count(39), 12);
  EXPECT_EQ(Count(40), 9);
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const bool corner = std::abs(dx) == 2 && std::abs(dy) == 2;
      EXPECT_EQ(At(17 + dx, 170 + dy) == 24, corner) << dx << "," << dy;
    }
  // Erasing paints ring and inside with the surround's colour.
  screens::FloodFill(17, 170, 24, 24);
  EXPECT_EQ(Count(24), host::kPageBytes);
}

TEST(ScreenDraw, FillsEverythingReachableAroundTheBorderOnly) {
  struct Case {
    const char* what;
    int startX;
    uint8_t paint;
    int painted;  // pixels of the paint colour afterwards
  };
  // A 10 x 10 square outline of colour 5 at (100..109, 50..59), a pixel of
  // colour 7 inside it, everything else colour 0.
  const Case cases[] = {
      {"inside the square", 104, 7, 64},
      {"on the border: nothing", 100, 7, 1},
      {"outside: the whole rest of the screen", 10, 7, host::kPageBytes - 100 + 1},
  };
  for (const Case& c : cases) {
    screens::ClearScreen();
    for (int i = 0; i < 10; ++i)
      At(100 + i, 50) = At(100 + i, 59) = At(100, 50 + i) = At(109, 50 + i) = 5;
    At(105, 55) = 7;
    screens::FloodFill(static_cast<int16_t>(c.startX), 52, c.paint, 5);
    EXPECT_EQ(Count(c.paint), c.painted) << c.what;
    EXPECT_EQ(Count(5), 36) << c.what;
  }
}

TEST(ScreenDraw, SkipsLinePixelsOffTheScreen) {
  screens::ClearScreen();
  screens::DrawLine(300, 0, 320, 0, 9);
  EXPECT_EQ(Count(9), 20);
  EXPECT_EQ(At(0, 1), 0);  // x = 320 does not wrap into the next row
  screens::DrawLine(-10, 199, 10, 199, 3);
  EXPECT_EQ(Count(3), 11);
  EXPECT_EQ(At(0, 199), 3);
  EXPECT_EQ(At(319, 198), 0);
}

}  // namespace
