/*
 * Draws strings with small fonts built in memory and reads the pixels back to check position,
 * order and clipping. Glyph g belongs to character code g + 31 and MakeFont paints it in colour g,
 * so a pixel tells which letter drew it. MakeHoledFont instead makes glyphs with zero pixels, for
 * comparing a whole line with its letters drawn singly on the shared back page. The index has to
 * be built from the sheet before a glyph can be looked up or drawn.
 */
#include "font/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/testing/testing.h"
#include "platform/fixture.h"
#include "platform/draw.h"
#include "platform/image_format.h"
#include "platform/sheets.h"
#include "platform/video.h"

namespace {

using platform::WordArray;
using platform_test::SpriteSource;
using platform_test::TestPage;

// Must differ from the glyph colours 1 to 96, or a painted pixel would pass for an empty one.
constexpr uint8_t kBackground = 0xEE;
constexpr int16_t kY = 20;

// A font of 96 glyphs (codes 32..127); glyph g is a solid 3-row block of
// colour g, 8 pixels wide unless `widths` says otherwise for its character.
struct Font {
  WordArray sheet;
  WordArray index;
};

// Glyphs go in by ascending code because a glyph is found by its place: the first is the blank
// (32), and 'A' (65) is number 34.
Font MakeFont(const std::map<char, int>& widths) {
  std::vector<SpriteSource> glyphs;
  for (int g = 1; g <= 96; ++g) {
    const char c = static_cast<char>(g + 31);
    const int w = widths.count(c) ? widths.at(c) : 8;
    glyphs.push_back(platform_test::Solid(w, 3, static_cast<uint8_t>(g)));
  }
  Font font{platform_test::SheetOf(glyphs), {}};
  platform::BuildSpriteIndex(font.sheet, font.index);
  return font;
}

// The characters drawn on row kY from left to right, one per run of a glyph colour.
std::string DrawnText(TestPage& page) {
  std::string text;
  uint8_t last = kBackground;
  for (int x = 0; x < 320; ++x) {
    const uint8_t v = page.at(x, kY);
    // A letter counts when the colour changes, so equal letters side by side read as one: "AA"
    // gives "A". Texts checked this way need different neighbours.
    if (v != kBackground && v != last) text += static_cast<char>(v + 31);
    last = v;
  }
  return text;
}

int FirstDrawnColumn(TestPage& page) {
  for (int x = 0; x < 320; ++x)
    if (page.at(x, kY) != kBackground) return x;
  // Nothing was drawn on the row; the empty text expects this value.
  return -1;
}

TEST(FontText, DrawTextAdvancesByEachGlyphAndCentresOnThePage) {
  const Font font = MakeFont({{'A', 10}, {'B', 11}, {'C', 33}});
  struct Case {
    const char* what;
    std::string text;
    int16_t x, centred;
    int start, end;
  };
  // A centred line starts at (320 - width) / 2 and its x is ignored. Width 101 starts at 109 and
  // ends at 210; ten glyphs of 33 make 330, starting at -5 and ending at 325, though the first
  // column seen is 0. An empty line ends where it starts, at 160.
  const Case cases[] = {
      {"widths summing to 100", "AAAAAAAAAA", 0, -1, 110, 210},
      {"widths summing to 101", "AAAAAAAAAB", 0, -1, 109, 210},
      {"not centred", "AB", 50, 0, 50, 71},
      {"only -1 centres", "AB", 50, 1, 50, 71},
      {"empty and centred", "", 7, -1, -1, 160},
      {"wider than the page", "CCCCCCCCCC", 0, -1, 0, 325},  // starts at -5, clipped
  };
  for (const Case& c : cases) {
    TestPage page(kBackground);
    const int16_t end =
        font::DrawText(page.data(), c.x, kY, c.text, c.centred, font.sheet, font.index);
    EXPECT_EQ(end, c.end) << c.what;
    EXPECT_EQ(FirstDrawnColumn(page), c.start) << c.what;
  }
}

TEST(FontText, DrawTextDrawsEveryGlyphInOrderAndLeavesItsZeroPixelsAlone) {
  Font font = MakeFont({});
  // Give "i" (glyph 74) a transparent left column.
  const int32_t pos = platform::RecordPos(font.index, 'i' - 31);
  // RecordPos gives a byte offset; the 4 bytes skipped are the width and height words ahead of the
  // pixels.
  auto* bytes = reinterpret_cast<uint8_t*>(font.sheet.data()) + pos + 4;
  for (int row = 0; row < 3; ++row) bytes[row * 8] = 0;
  TestPage page(kBackground);
  // Three glyphs of 8 pixels from x 10 end at 34. "i" covers 18 to 25, so its cleared column is 18
  // and its colour begins at 19.
  EXPECT_EQ(font::DrawText(page.data(), 10, kY, "Hi!", 0, font.sheet, font.index), 34);
  EXPECT_EQ(DrawnText(page), "Hi!");
  EXPECT_EQ(page.at(18, kY), kBackground);
  EXPECT_EQ(page.at(19, kY), 'i' - 31);
}

TEST(FontText, CentringSumsTheWidthWordsBeforeDividing) {
  // Two glyphs whose width word is 13: 1 pixel each, but 26 / 8 = 3 together.
  Font font = MakeFont({{'A', 1}});
  const int32_t pos = platform::RecordPos(font.index, 'A' - 31);
  // The sheet is an array of words, so the byte offset is halved to reach the width word.
  font.sheet[static_cast<size_t>(pos / 2)] = 13;
  TestPage page(kBackground);
  // A width of 3 starts the line at (320 - 3) / 2 = 158, and two advances of 1 end it at 160.
  // Dividing each width first would give 2 and a start of 159.
  EXPECT_EQ(font::DrawText(page.data(), 0, kY, "AA", -1, font.sheet, font.index), 160);
  EXPECT_EQ(FirstDrawnColumn(page), 158);
}

TEST(FontText, FixedTextAdvancesByTheBlankGlyphsWidth) {
  const Font font = MakeFont({{' ', 8}, {'A', 3}, {'W', 14}});
  struct Case {
    std::string text;
    int16_t x, centred;
    int16_t end;
  };
  // A cell is 8 wide, from the blank. "AAAA" takes 32 pixels although its glyphs are 3 wide, so it
  // runs from 144 to 176.
  const Case cases[] = {
      {"AW", 40, 0, 56}, {"WA", 40, 0, 56}, {"AAAA", 0, -1, 176}, {"", 0, -1, 160}};
  for (const Case& c : cases) {
    TestPage page(kBackground);
    EXPECT_EQ(font::DrawTextFixed(page.data(), c.x, kY, c.text, c.centred, font.sheet, font.index),
              c.end)
        << c.text;
  }
  // Each glyph starts at its cell, whatever its own width.
  TestPage page(kBackground);
  font::DrawTextFixed(page.data(), 40, kY, "AW", 0, font.sheet, font.index);
  EXPECT_EQ(page.at(40, kY), 'A' - 31);
  EXPECT_EQ(page.at(43, kY), kBackground);
  EXPECT_EQ(page.at(48, kY), 'W' - 31);
}

TEST(FontText, NumberTextHasABlankBeforeZeroAndPositiveNumbers) {
  struct Case {
    int32_t number;
    const char* text;
  };
  const Case cases[] = {{0, " 0"}, {42, " 42"}, {-3, "-3"}, {32767, " 32767"}, {-32768, "-32768"}};
  for (const Case& c : cases) EXPECT_EQ(font::NumberText(c.number), c.text) << c.number;
}

TEST(FontText, CharactersWithoutAGlyphAreSkipped) {
  const Font font = MakeFont({});
  TestPage page(kBackground);
  // The "B" is a separate literal because a hex escape takes in every hex digit that follows:
  // "\xFFB" would be one escape.
  const std::string text = std::string("A\x01") + "\xFF" + "B";
  EXPECT_EQ(font::DrawText(page.data(), 0, kY, text, 0, font.sheet, font.index), 16);
  EXPECT_EQ(DrawnText(page), "AB");
  TestPage fixed(kBackground);
  // Fixed text still gives a cell to a code without a glyph: four cells make 32, with "B" in the
  // last at 24. DrawText above does not advance for them and ends at 16.
  EXPECT_EQ(font::DrawTextFixed(fixed.data(), 0, kY, text, 0, font.sheet, font.index), 32);
  EXPECT_EQ(fixed.at(24, kY), 'B' - 31);
}

// A font whose glyphs have holes and reach past each other, of the widths
// the blits treat each their own way (under 8, 8, 16 to 32).
Font MakeHoledFont() {
  std::vector<SpriteSource> glyphs;
  for (int g = 1; g <= 96; ++g) {
    // Widths run from 3 to 24, and all of them occur because 5 and 22 share no factor.
    const int w = 3 + (g * 5) % 22;
    SpriteSource glyph{w, 7, {}};
    for (int i = 0; i < w * 7; ++i)
      glyph.pixels.push_back(static_cast<uint8_t>((i * 7 + g) % 3 == 0 ? 0 : g + i % 5));
    glyphs.push_back(glyph);
  }
  Font font{platform_test::SheetOf(glyphs), {}};
  platform::BuildSpriteIndex(font.sheet, font.index);
  return font;
}

// Equality covers all four members, so the same picture with different noted boxes still fails.
struct Drawn {
  std::vector<uint8_t> page;
  std::vector<std::array<int16_t, 4>> boxes;  // as noted on the back page
  bool all;
  int16_t end;
  bool operator==(const Drawn&) const = default;
};

// Draws on the back page over a pattern, noting what is drawn.
Drawn DrawOnBackPage(const std::function<int16_t(platform::Page)>& draw) {
  // 251 does not divide the row length of 320, so rows differ and misplaced pixels show up.
  // Pattern and notes are both reset, so nothing carries over from the previous call.
  for (int i = 0; i < 64000; ++i) platform::backPageSeg[i] = static_cast<uint8_t>(i % 251);
  platform::ForgetBackPageDrawn();
  Drawn d;
  d.end = draw(platform::backPageSeg);
  d.page.assign(platform::backPageSeg, platform::backPageSeg + 64000);
  for (int k = 0; k < platform::backPageDrawn.count; ++k) {
    const platform::PageRect& r = platform::backPageDrawn.rects[k];
    d.boxes.push_back({r.left, r.top, r.right, r.bottom});
  }
  d.all = platform::backPageDrawn.all;
  return d;
}

TEST(FontText, ALineDrawnAgainIsTheSameAsItsLettersDrawnOneByOne) {
  const Font font = MakeHoledFont();
  struct Case {
    const char* what;
    std::string text;
    int16_t x, y;
  };
  const Case cases[] = {
      {"a score line", "Kills: 12", 1, 1},
      {"over the left edge", "Mine : Locked", -9, 40},
      {"over the right edge", "Speed:", 290, 60},
      {"over the top", "FPS: 17", 30, -3},
      {"over the bottom", "FPS: 17", 30, 196},
      {"beyond the page", "AB", 330, 10},
      {"with characters the font lacks", std::string("A\x01") + "\xFF" + "B", 100, 100},
      {"longer than a kept line", std::string(60, 'x'), -100, 120},
      {"empty", "", 5, 5},
  };
  for (const Case& c : cases) {
    const Drawn letters = DrawOnBackPage([&](platform::Page page) {
      int16_t x = c.x;
      for (char ch : c.text) {
        // The cast keeps codes above 127 positive where char is signed: 0xFF becomes 224 and not
        // -32.
        const int32_t pos = platform::RecordPos(font.index, static_cast<unsigned char>(ch) - 31);
        if (pos < 0) continue;
        platform::PutSpriteTransparent(page, x, c.y, font.sheet, pos);
        x = static_cast<int16_t>(x + platform::RecordWidth(font.sheet, pos));
      }
      return x;
    });
    // The letters are the reference; repeating the call checks that later draws of the same text
    // match as well as the first.
    for (int time = 1; time <= 3; ++time) {
      const Drawn line = DrawOnBackPage([&](platform::Page page) {
        return font::DrawText(page, c.x, c.y, c.text, 0, font.sheet, font.index);
      });
      EXPECT_TRUE(line == letters) << c.what << ", drawn " << time << " times";
    }
  }
}

TEST(FontText, ALineIsDrawnAfreshFromAFontIndexedAgain) {
  Font font = MakeFont({});
  TestPage page(kBackground);
  font::DrawText(page.data(), 0, kY, "AB", 0, font.sheet, font.index);
  // Glyph "B" repainted in colour 5, as loading a font again would.
  const int32_t pos = platform::RecordPos(font.index, 'B' - 31);
  auto* bytes = reinterpret_cast<uint8_t*>(font.sheet.data()) + pos + 4;
  for (int i = 0; i < 8 * 3; ++i) bytes[i] = 5;
  // Sheet and index remain the same objects, so the rebuild is all that happens between repainting
  // and drawing. A picture kept from the first draw would show 35 at x 8 and not 5.
  platform::BuildSpriteIndex(font.sheet, font.index);
  font::DrawText(page.data(), 0, kY, "AB", 0, font.sheet, font.index);
  EXPECT_EQ(page.at(8, kY), 5);
}

TEST(FontText, LoadFontReadsFontFntAndIndexesItsGlyphs) {
  platform_test::DataDir dir;
  dir.Write("FONT.FNT", platform::EncodeImageFile(platform_test::SheetBytes(
                            {platform_test::Solid(5, 7, 1), platform_test::Solid(2, 7, 2)})));
  ASSERT_EQ(dir.Start(), "");
  EXPECT_EQ(host::testing::RunGame(font::LoadFont), -1);
  // Positions are in words counted from 1. The first glyph takes 2 header words and 35 pixel bytes
  // rounded up to 18 words, so the second starts at 21.
  EXPECT_EQ(platform::fontIndex, (WordArray{1, 21}));
  EXPECT_EQ(platform::RecordWidth(platform::fontSheet, platform::RecordPos(platform::fontIndex, 2)),
            2);
}

}  // namespace
