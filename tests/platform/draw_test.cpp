#include "platform/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/fixture.h"

namespace {

using platform_test::SheetOf;
using platform_test::Solid;
using platform_test::SpriteSource;
using platform_test::TestPage;

// A changed pixel is recognised by differing from this value, so a sprite used with it must not
// contain 0xEE where the test looks for changes.
constexpr uint8_t kBackground = 0xEE;

// A w x h sprite whose pixel (i, j) is 1 + i + w * j, so every pixel tells
// where it came from.
SpriteSource Numbered(int w, int h) {
  SpriteSource s{w, h, {}};
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) s.pixels.push_back(static_cast<uint8_t>(1 + i + w * j));
  return s;
}

// Page pixels that the blit changed, as (page x, page y, sprite column, row).
struct Placed {
  int x, y;
  int col, row;
};

// Undoes the numbering of Numbered: for w = 10, the value 44 gives v = 43, so column 3 of row 4.
// The page is scanned row by row, so the first entry is the topmost visible pixel and, within its
// row, the leftmost.
std::vector<Placed> Changes(TestPage& page, int w) {
  std::vector<Placed> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (page.at(x, y) != kBackground) {
        const int v = page.at(x, y) - 1;
        out.push_back({x, y, v % w, v / w});
      }
  return out;
}

TEST(PlatformDraw, ClipsPlainBlitsAtAllFourEdges) {
  struct Case {
    const char* what;
    int16_t x, y;
    int w, h;
    int firstPageX, firstPageY;  // where the first visible pixel lands
    int firstCol, firstRow;      // which sprite pixel that is
    int cols, rows;              // visible size (0: nothing drawn)
  };
  const Case cases[] = {
      {"inside", 100, 50, 10, 10, 100, 50, 0, 0, 10, 10},
      {"right edge", 315, 5, 10, 10, 315, 5, 0, 0, 5, 10},
      {"left edge", -3, 5, 10, 10, 0, 5, 3, 0, 7, 10},
      {"past the right edge", 320, 5, 10, 10, 0, 0, 0, 0, 0, 0},
      {"past the left edge", -10, 5, 10, 10, 0, 0, 0, 0, 0, 0},
      {"bottom edge", 5, 195, 10, 10, 5, 195, 0, 0, 10, 5},
      {"top edge", 5, -4, 10, 10, 5, 0, 0, 4, 10, 6},
      {"past the bottom", 5, 200, 10, 10, 0, 0, 0, 0, 0, 0},
      {"past the top", 5, -10, 10, 10, 0, 0, 0, 0, 0, 0},
      {"top-left corner", -2, -3, 10, 10, 0, 0, 2, 3, 8, 7},
      {"bottom-right corner", 318, 198, 10, 10, 318, 198, 0, 0, 2, 2},
      {"through top and bottom", 7, -20, 3, 250, 7, 0, 0, 20, 3, 200},
      {"far off to the left", -32768, 5, 10, 10, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The numbering tells pixels apart only while they stay below 238.
    const bool tall = c.w * c.h > 200;
    // The 3 x 250 sprite has 750 pixels, more than a byte can number, so it is drawn in one colour
    // and checked only by counting its column. The others have 100 pixels and reach 100 at most.
    const auto sheet = SheetOf({tall ? Solid(c.w, c.h, 5) : Numbered(c.w, c.h)});
    // The numbering starts at 1, so these sprites hold no zero and both routines must give the
    // same picture.
    for (auto draw : {platform::PutSprite, platform::PutSpriteTransparent}) {
      TestPage page(kBackground);
      draw(page.data(), c.x, c.y, sheet, 0);
      if (tall) {
        int touched = 0;
        // From y = -20, sprite rows 20 to 219 fall on the page, which covers column 7 from top to
        // bottom. Column 6 must stay untouched.
        for (int y = 0; y < 200; ++y) touched += page.at(7, y) != kBackground;
        EXPECT_EQ(touched, 200) << c.what;
        EXPECT_EQ(page.at(6, 0), kBackground) << c.what;
        continue;
      }
      const auto changed = Changes(page, c.w);
      ASSERT_EQ(changed.size(), static_cast<size_t>(c.cols * c.rows)) << c.what;
      // For the cases with nothing to draw the size check was the whole test, and front() on an
      // empty vector is undefined.
      if (changed.empty()) continue;
      EXPECT_EQ(changed.front().x, c.firstPageX) << c.what;
      EXPECT_EQ(changed.front().y, c.firstPageY) << c.what;
      EXPECT_EQ(changed.front().col, c.firstCol) << c.what;
      EXPECT_EQ(changed.front().row, c.firstRow) << c.what;
      for (const Placed& p : changed) {
        // Clipping must skip sprite pixels, not shift them: at x = -3 the first visible pixel is
        // column 3 on page column 0, and 0 - 3 is again -3.
        EXPECT_EQ(p.x - p.col, c.x) << c.what << ": every pixel keeps its offset";
        EXPECT_EQ(p.y - p.row, c.y) << c.what;
      }
    }
  }
}

TEST(PlatformDraw, OpaqueBlitCopiesZeroesAndTransparentBlitSkipsThem) {
  const auto sheet = SheetOf({{3, 1, {5, 0, 6}}});
  TestPage opaque(kBackground);
  platform::PutSprite(opaque.data(), 10, 10, sheet, 0);
  EXPECT_EQ(opaque.at(11, 10), 0);
  TestPage transparent(kBackground);
  platform::PutSpriteTransparent(transparent.data(), 10, 10, sheet, 0);
  EXPECT_EQ(transparent.at(10, 10), 5);
  EXPECT_EQ(transparent.at(11, 10), kBackground);
  EXPECT_EQ(transparent.at(12, 10), 6);
}

TEST(PlatformDraw, TransparentBlitKeepsThePageUnderEveryZeroOfAWideSprite) {
  // Wider than eight, with holes in every pattern, so that whole words and
  // the odd pixels after them are both drawn, also where it is clipped.
  SpriteSource s{21, 3, {}};
  // 37 leaves 2 when divided by 5, so every fifth pixel is a hole, and with 21 columns the holes
  // move one column to the left on each row. The other values do wrap past 255, but none of them
  // lands on 0 or on the background.
  for (int i = 0; i < 63; ++i)
    s.pixels.push_back(static_cast<uint8_t>((i * 37) % 5 == 0 ? 0 : 0x80 + i * 3));
  const auto sheet = SheetOf({s});
  // These leave 21, 16 and 15 columns visible: two groups of eight and five over, two groups
  // exactly, and one group and seven over.
  for (const int x : {40, -5, 305}) {
    TestPage page(kBackground);
    platform::PutSpriteTransparent(page.data(), static_cast<int16_t>(x), 7, sheet, 0);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 21; ++i) {
        // at() does not check its range: x = -1 would read the last pixel of the row above.
        if (x + i < 0 || x + i > 319) continue;
        const uint8_t p = s.pixels[j * 21 + i];
        EXPECT_EQ(page.at(x + i, 7 + j), p ? p : kBackground) << x << ": " << i << "," << j;
      }
  }
}

TEST(PlatformDraw, RotatedBlitAtAngleZeroDoublesEachPixelToTheRight) {
  const auto sheet = SheetOf({{3, 2, {1, 2, 3, 4, 5, 6}}});
  TestPage page(kBackground);
  platform::PutSpriteRotated(page.data(), 50, 20, 0, sheet, 0);
  // Columns x .. x + w: each pixel is also written one to its right, and
  // the next pixel to the right overwrites that copy.
  const uint8_t row0[] = {1, 2, 3, 3};
  const uint8_t row1[] = {4, 5, 6, 6};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(page.at(50 + i, 20), row0[i]) << i;
    EXPECT_EQ(page.at(50 + i, 21), row1[i]) << i;
  }
  // Three sprite columns fill four page columns, 50 to 53, and nothing on either side.
  EXPECT_EQ(page.at(54, 20), kBackground);
  EXPECT_EQ(page.at(49, 20), kBackground);
}

TEST(PlatformDraw, RotatedBlitTurnsClockwiseAboutTheBoxCentre) {
  // A 3 x 3 sprite with only its top-left pixel set.
  struct Case {
    int16_t angle;
    int dx, dy;  // where pixel (0, 0) lands, relative to (x, y)
  };
  // The centre of the box is pixel (1, 1), so the set pixel lies at (-1, -1) from it. With y
  // pointing down, a quarter turn clockwise takes that to (1, -1), which is (2, 0) from the
  // corner. Angles of 360 and -90 must act like 0 and 270.
  const Case cases[] = {{0, 0, 0}, {90, 2, 0}, {180, 2, 2}, {270, 0, 2}, {360, 0, 0}, {-90, 0, 2}};
  const auto sheet = SheetOf({{3, 3, {9, 0, 0, 0, 0, 0, 0, 0, 0}}});
  for (const Case& c : cases) {
    TestPage page(kBackground);
    platform::PutSpriteRotated(page.data(), 100, 100, c.angle, sheet, 0);
    EXPECT_EQ(page.at(100 + c.dx, 100 + c.dy), 9) << c.angle;
    EXPECT_EQ(page.at(101 + c.dx, 100 + c.dy), 9) << c.angle;
    // Exactly two, the pixel and its copy to the right: the eight zero pixels must leave the page
    // alone.
    int written = 0;
    for (uint8_t b : page.bytes) written += b != kBackground;
    EXPECT_EQ(written, 2) << c.angle;
  }
}

TEST(PlatformDraw, RotatedBlitUsesWholeDegreeTableSteps) {
  // A row of 21 pixels turned by 30 degrees about its middle: its right end
  // (dx = 10) moves down by 10 * sin 30 = 5 and in to 10 * cos 30 = 8.66.
  const auto sheet = SheetOf({Solid(21, 1, 7)});
  TestPage page(kBackground);
  // The sine and cosine are scaled by 256, giving 128 and 222 for 30 degrees. The shift rounds
  // towards minus infinity, so the two ends are not mirror images: 8 columns to the right of the
  // centre, but 9 to the left.
  platform::PutSpriteRotated(page.data(), 100, 100, 30, sheet, 0);
  // Centre (110, 100); right end: X = 110 + (10 * 222 >> 8) = 118, Y = 100 + (10 * 128 >> 8) = 105.
  EXPECT_EQ(page.at(118, 105), 7);
  // Left end: X = 110 + (-2220 >> 8) = 110 - 9 = 101, Y = 100 + (-1280 >> 8) = 95.
  EXPECT_EQ(page.at(101, 95), 7);
}

TEST(PlatformDraw, RotatedBlitNeverWritesTheLastTwoColumnsAsAStart) {
  struct Case {
    int16_t x;
    bool at317, at318, at319;
  };
  // A single pixel at angle 0 lands at x itself.
  const Case cases[] = {{316, true, false, false},
                        {317, true, true, false},
                        {318, false, false, false},
                        {319, false, false, false}};
  const auto sheet = SheetOf({{1, 1, {4}}});
  // A pixel is drawn together with its right-hand copy or not at all. From 317 the copy still
  // lands on 318; from 318 on neither is written, so column 319 stays as it was.
  for (const Case& c : cases) {
    TestPage page(kBackground);
    platform::PutSpriteRotated(page.data(), c.x, 10, 0, sheet, 0);
    EXPECT_EQ(page.at(317, 10) == 4, c.at317) << c.x;
    EXPECT_EQ(page.at(318, 10) == 4, c.at318) << c.x;
    EXPECT_EQ(page.at(319, 10) == 4, c.at319) << c.x;
  }
}

TEST(PlatformDraw, RotatedBlitOnThePageDrawsAsTheTurnClippedAtItsEdge) {
  // A car-sized sprite with holes. Wholly on the page it is drawn from the
  // turn kept since its first drawing; over the left edge pixel by pixel.
  SpriteSource car{20, 20, {}};
  for (int i = 0; i < 400; ++i)
    car.pixels.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : 1 + (i * 13) % 200));
  const auto sheet = SheetOf({car});
  constexpr int kInsideX = 150, kEdgeX = -3, kShift = kInsideX - kEdgeX;
  for (int16_t angle = -30; angle < 400; angle += 7) {
    TestPage first(kBackground), again(kBackground), edge(kBackground);
    platform::PutSpriteRotated(first.data(), kInsideX, 100, angle, sheet, 0);
    platform::PutSpriteRotated(again.data(), kInsideX, 100, angle, sheet, 0);
    platform::PutSpriteRotated(edge.data(), kEdgeX, 100, angle, sheet, 0);
    EXPECT_EQ(first.bytes, again.bytes) << angle;
    // Column 0 is left out: a pixel whose first byte falls left of the page
    // is passed over with its second byte, which would land there.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 1; x + kShift < 320; ++x) differing += edge.at(x, y) != first.at(x + kShift, y);
    EXPECT_EQ(differing, 0) << angle;
  }
}

TEST(PlatformDraw, RotatedBlitSeesARecordChangedInPlace) {
  auto sheet = SheetOf({Solid(20, 20, 3)});
  TestPage page(kBackground);
  platform::PutSpriteRotated(page.data(), 100, 100, 0, sheet, 0);
  reinterpret_cast<uint8_t*>(sheet.data())[4 + 10 * 20 + 19] = 9;  // the last of row 10
  TestPage changed(kBackground);
  platform::PutSpriteRotated(changed.data(), 100, 100, 0, sheet, 0);
  EXPECT_EQ(page.at(119, 110), 3);
  EXPECT_EQ(changed.at(119, 110), 9);
  EXPECT_EQ(changed.at(120, 110), 9);
}

TEST(PlatformDraw, CollisionReportsTheColourOfTheSecondSpriteAtTheFirstOverlap) {
  // A: a 3 x 3 ring with a hole; B: colours that tell the places apart.
  const SpriteSource a{3, 3, {0, 1, 1, 1, 0, 1, 1, 1, 1}};
  // The colour at a column and row is 11 + column + 3 * row, so the returned value names the place
  // in B that was hit.
  const SpriteSource b{3, 3, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
  const auto sheet = SheetOf({a, b});
  const int32_t posA = 0;
  const int32_t posB = 14;  // record 1 takes 4 + 9 bytes, padded to 14
  struct Case {
    const char* what;
    int16_t xA, yA;
    int16_t expected;
  };
  // Both pixels must be non-zero, and A is searched row by row. With A one column to the right,
  // its first set pixel (1, 0) lies over B's (2, 0), which is 13; one column to the left, the same
  // pixel lies over (0, 0), which is 11.
  const Case cases[] = {
      {"same place: first overlap in row order", 0, 0, 12},
      {"touching on the right", 3, 0, 0},
      {"touching below", 0, 3, 0},
      {"touching on the left", -3, 0, 0},
      {"one column to the right", 1, 0, 13},
      {"one column to the left", -1, 0, 11},
      {"one row up", 0, -1, 11},
      {"corner overlap", 2, 2, 0},  // A's top-left is 0
      {"far away", 300, 300, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SpritesCollide(c.xA, c.yA, sheet, posA, 0, 0, sheet, posB), c.expected)
        << c.what;
    // Only the relative place counts.
    EXPECT_EQ(
        platform::SpritesCollide(static_cast<int16_t>(c.xA + 40), static_cast<int16_t>(c.yA - 7),
                                 sheet, posA, 40, -7, sheet, posB),
        c.expected)
        << c.what;
  }
}

TEST(PlatformDraw, SpriteCollidingWithItselfGivesItsFirstNonZeroPixel) {
  const auto sheet = SheetOf({{2, 2, {0, 0, 0, 42}}});
  EXPECT_EQ(platform::SpritesCollide(5, 5, sheet, 0, 5, 5, sheet, 0), 42);
  // One column further right, the only set pixel of the second copy lies under the first copy's
  // zero column, so nothing touches.
  EXPECT_EQ(platform::SpritesCollide(6, 5, sheet, 0, 5, 5, sheet, 0), 0);
}

TEST(PlatformDraw, RectanglesTakeCornersInAnyOrderAndClipToThePage) {
  struct Case {
    int16_t x1, y1, x2, y2;
    int left, top, right, bottom;  // -1: nothing
  };
  // Both corners belong to the rectangle: 5 to 10 covers six columns. A rectangle that lies wholly
  // off the page must draw nothing, rather than be squeezed onto the edge.
  const Case cases[] = {
      {5, 5, 10, 10, 5, 5, 10, 10},
      {10, 10, 5, 5, 5, 5, 10, 10},
      {-5, -5, 2, 2, 0, 0, 2, 2},
      {-5, -5, -1, 3, -1, 0, 0, 0},
      {315, 195, 400, 400, 315, 195, 319, 199},
      {320, 0, 330, 5, -1, 0, 0, 0},
      {0, 200, 5, 210, -1, 0, 0, 0},
      {-100, -100, 1000, 1000, 0, 0, 319, 199},
  };
  for (const Case& c : cases) {
    TestPage filled(kBackground);
    // The colour is passed wider than a byte, and only its low byte may reach the page: 0x103
    // draws as 3.
    platform::FillRect(filled.data(), c.x1, c.y1, c.x2, c.y2, 0x103);
    TestPage source(0x44);
    TestPage copied(kBackground);
    platform::CopyRect(copied.data(), source.data(), c.x1, c.y1, c.x2, c.y2);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inside =
            c.left >= 0 && x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        ASSERT_EQ(filled.at(x, y), inside ? 0x03 : kBackground)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x << "," << y;
        ASSERT_EQ(copied.at(x, y), inside ? 0x44 : kBackground)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x << "," << y;
      }
    }
  }
}

TEST(PlatformDraw, DamagedRecordsDrawOnlyWhatTheSheetHolds) {
  // The record claims 4 rows of 4 but the sheet ends after two of them.
  std::vector<uint8_t> bytes = platform_test::SheetBytes({Solid(4, 4, 9)});
  bytes.resize(4 + 8);
  const auto sheet = platform_test::WordsOf(bytes);
  TestPage page(kBackground);
  platform::PutSprite(page.data(), 0, 0, sheet, 0);
  platform::PutSpriteRotated(page.data(), 100, 0, 0, sheet, 0);
  EXPECT_EQ(page.at(0, 1), 9);
  EXPECT_EQ(page.at(0, 2), kBackground);
  EXPECT_EQ(page.at(100, 1), 9);
  EXPECT_EQ(page.at(100, 2), kBackground);

  // Positions outside the sheet, or of no record at all, draw nothing.
  for (int32_t pos : {-1, -2, 12, 10, 1000}) {
    TestPage untouched(kBackground);
    platform::PutSprite(untouched.data(), 0, 0, sheet, pos);
    platform::PutSpriteRotated(untouched.data(), 0, 0, 0, sheet, pos);
    EXPECT_EQ(untouched.bytes, TestPage(kBackground).bytes) << pos;
    EXPECT_EQ(platform::SpritesCollide(0, 0, sheet, pos, 0, 0, sheet, 0), 0) << pos;
  }
}

}  // namespace
