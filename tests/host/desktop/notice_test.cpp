/*
 * Checks a timed text notice painted over a picture: how long it shows, how large its box is and
 * which pixels it may touch. Each test calls Show with a text and a time, then compares the
 * rectangle from BoxIn with its limits or with the pixels Draw leaves in a Picture. Time is a
 * number passed in, so nothing waits.
 */
#include "host/desktop/notice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A pixel still holding this value counts as untouched, so it must differ from the box's fill as
// well as from the white letters.
constexpr uint32_t kBackground = 0xFF102030u;

struct Picture {
  int w, h;
  std::vector<uint32_t> pixels;
  Picture(int width, int height)
      : w(width), h(height), pixels(size_t(width) * height, kBackground) {}
  uint32_t At(int x, int y) const { return pixels[size_t(y) * w + x]; }
};

TEST(HostNotice, ShowsForTwoSecondsAndOnlyInsideItsBox) {
  host::Notice notice;
  EXPECT_FALSE(notice.Visible(0));
  notice.Show("VOLUME 70%", 1'000);
  EXPECT_TRUE(notice.Visible(1'000));
  EXPECT_TRUE(notice.Visible(1'000 + host::Notice::kShownNs - 1));
  EXPECT_FALSE(notice.Visible(1'000 + host::Notice::kShownNs));

  Picture picture(1280, 960);  // 4x
  notice.Draw(picture.pixels.data(), picture.w * 4, picture.w, picture.h, picture.w, picture.h);
  const host::Box box = notice.BoxIn(picture.w, picture.h);
  EXPECT_EQ(box.h, 13 * 4) << "seven rows of letters and their padding, four times as large";
  // Ten characters of 6 font pixels each, less the gap after the last, plus 6 of padding make 65;
  // four times that is 260.
  EXPECT_EQ(box.w, (10 * 6 - 1 + 6) * 4);
  int ink = 0;
  for (int y = 0; y < picture.h; ++y)
    for (int x = 0; x < picture.w; ++x) {
      const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
      if (!inside) {
        ASSERT_EQ(picture.At(x, y), kBackground) << x << "," << y;
      } else {
        ASSERT_NE(picture.At(x, y), kBackground) << "the box is opaque";
        ink += picture.At(x, y) == 0xFFFFFFFFu;
      }
    }
  EXPECT_GT(ink, 0);
  EXPECT_EQ(ink % 16, 0) << "each font pixel is a 4 x 4 block";
}

TEST(HostNotice, DrawsThePartOfThePictureItIsGivenTheSameAsTheWhole) {
  // The renderer draws only the box into a texture of its own; the CPU
  // draws into the whole picture. Both must show the same notice.
  host::Notice notice;
  notice.Show("SAVED GRIMBLEWHEEL-20261220-110312.PNG", 0);
  Picture whole(640, 480);
  notice.Draw(whole.pixels.data(), whole.w * 4, whole.w, whole.h, whole.w, whole.h);
  const host::Box box = notice.BoxIn(whole.w, whole.h);
  Picture part(box.w, box.h);
  // The part's size bounds the writing, but the whole's size still goes in to fix the scale; box.x
  // and box.y name the pixel of the whole that lands at 0, 0.
  notice.Draw(part.pixels.data(), part.w * 4, part.w, part.h, whole.w, whole.h, box.x, box.y);
  for (int y = 0; y < box.h; ++y)
    for (int x = 0; x < box.w; ++x)
      ASSERT_EQ(part.At(x, y), whole.At(box.x + x, box.y + y)) << x << "," << y;
}

TEST(HostNotice, CoversNoScoreLineAtAnySize) {
  // Kills, Speed and Mine: the top left 112 x 32 of the game's 320 x 200.
  struct Case {
    int w, h;
  };
  const Case cases[] = {{320, 240}, {640, 480}, {1280, 960}, {1920, 1440}, {1067, 800}};
  host::Notice notice;
  notice.Show("SAVED /HOME/PLAYER/PICTURES/GRIMBLEWHEEL/GRIMBLEWHEEL-20261220-110312.PNG", 0);
  for (const Case& c : cases) {
    const host::Box box = notice.BoxIn(c.w, c.h);
    // Both comparisons must hold for an overlap. At 1280 x 960 the score ends at x 448 and y 153
    // (153.6 cut down), so a box starting at y 153 passes.
    const bool coversScore = box.x < c.w * 112 / 320 && box.y < c.h * 32 / 200;
    EXPECT_FALSE(coversScore) << c.w << " x " << c.h << ": the box starts at " << box.y;
    EXPECT_LE(box.y + box.h, c.h) << c.w << " x " << c.h;
  }
}

TEST(HostNotice, StaysInsideAPictureTooSmallForIt) {
  host::Notice notice;
  notice.Show("A NOTICE FAR TOO LONG FOR A PICTURE OF THIS SIZE", 0);
  // One row short of the 13 that a box takes at single size; the 48 characters would need 293
  // columns.
  Picture picture(60, 12);
  notice.Draw(picture.pixels.data(), picture.w * 4, picture.w, picture.h, picture.w, picture.h);
  const host::Box box = notice.BoxIn(picture.w, picture.h);
  EXPECT_LE(box.x + box.w, picture.w);
  EXPECT_LE(box.y + box.h, picture.h);
}

}  // namespace
