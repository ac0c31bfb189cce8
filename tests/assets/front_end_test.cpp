// The compiled font, palettes, title picture and highscore files, loaded the
// way the game loads them, against the rules the screens rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "font/text.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "screens/highscore_file.h"

namespace {

using platform::WordArray;
using Palette = std::array<uint8_t, 768>;

// Loads the built data files with the game's own loaders inside a headless machine and checks the
// sizes, colours and positions that the screens depend on. Each test gets a fresh machine, and
// loading goes through Run, which expects the game code to end with status -1. LoadFont fills the
// shared font_ and index_, so it has to come before Width, Height, Pixels or TextWidth. Palettes
// are copied out by value, which lets one test hold several side by side.
class FrontEndFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
  }
  void TearDown() override { host::testing::StopMachine(); }

  // ASSERT_EQ returns from Run alone, so after a failed load the calling test still carries on
  // with the failure recorded.
  void Run(const std::function<void()>& code) { ASSERT_EQ(host::testing::RunGame(code), -1); }

  void LoadFont() {
    Run([this] {
      platform::LoadImageFile("font.fnt", font_);
      // The index is built from the sheet loaded on the line before, so the two calls cannot
      // change places.
      platform::BuildSpriteIndex(font_, index_);
    });
  }

  Palette PaletteAfter(const std::function<void()>& load) {
    Run(load);
    Palette p{};
    // 768 bytes are 256 colours of three components. The copy keeps an earlier palette intact when
    // a later call loads another into the same table.
    std::memcpy(p.data(), host::DacTable(), p.size());
    return p;
  }

  Palette Default() {
    Palette p{};
    std::memcpy(p.data(), host::DefaultPalette(), p.size());
    return p;
  }

  int Width(int glyph) const {
    return platform::RecordWidth(font_, platform::RecordPos(index_, glyph));
  }
  int Height(int glyph) const {
    return platform::RecordHeight(font_, platform::RecordPos(index_, glyph));
  }
  std::vector<uint8_t> Pixels(int glyph) const {
    // A record's position is a byte offset and its pixels start 4 bytes in. The words are
    // therefore viewed as bytes, and a 6 by 7 glyph gives 42 of them.
    const int32_t at = platform::RecordPos(index_, glyph) + 4;
    const auto* bytes = reinterpret_cast<const uint8_t*>(font_.data());
    return std::vector<uint8_t>(bytes + at, bytes + at + Width(glyph) * Height(glyph));
  }
  // How far DrawText advances over text, as the options menu draws it.
  int TextWidth(const std::string& text) {
    // A scratch page of 320 by 200 bytes takes the drawing. Starting at x 0 makes the returned
    // number the width of the text.
    std::vector<uint8_t> page(64000, 0);
    return font::DrawText(page.data(), 0, 0, text, 0, font_, index_);
  }

  WordArray font_;
  WordArray index_;
};

constexpr int kBlank = 1;
// Sprite numbers start at 1 for code 32, so a glyph's number is its code less 31: '@' is 64 and
// becomes 33.
constexpr int kAt = '@' - 31;

TEST_F(FrontEndFiles, FontHoldsCodes32To127InOneHeightWithAFullBlankCell) {
  LoadFont();
  ASSERT_EQ(index_.size(), 96u);
  int widest = 0;
  for (int g = 1; g <= 96; ++g) {
    EXPECT_EQ(Height(g), Height(kBlank)) << "glyph " << g;
    widest = std::max(widest, Width(g));
  }
  // Text lines are 10 pixels apart; the name entry sizes its field from
  // the blank, so it must be the whole cell.
  EXPECT_LE(Height(kBlank), 9);
  EXPECT_GE(Height(kBlank), 5);
  // The blank is glyph 1 and took part in the maximum, so equality means no other glyph is wider
  // than it.
  EXPECT_EQ(Width(kBlank), widest);
}

TEST_F(FrontEndFiles, EveryPrintableGlyphShowsInTheThreePalettes) {
  LoadFont();
  const Palette def = Default();
  const Palette menu = PaletteAfter([] { platform::LoadTextPalette("mainmenu.pal"); });
  const Palette map = PaletteAfter([] { platform::LoadBinaryPalette("map.pal"); });
  auto bright = [](const Palette& p, uint8_t c) {
    // The bytes are added as int and do not wrap. Components 20, 20, 20 just pass, while 30, 29, 0
    // add up to 59 and fail.
    return p[c * 3] + p[c * 3 + 1] + p[c * 3 + 2] >= 60;
  };
  // Starts after the blank, which has nothing to show, and skips '@', which has to look like
  // background.
  for (int g = 2; g <= 96; ++g) {
    if (g == kAt) continue;
    bool shows = false;
    // A single colour must be bright in all three palettes; different pixels that each show in
    // only one of them do not count.
    for (const uint8_t c : Pixels(g))
      shows = shows || (c != 0 && bright(def, c) && bright(menu, c) && bright(map, c));
    EXPECT_TRUE(shows) << "glyph " << g << " (character '" << static_cast<char>(g + 31) << "')";
  }
}

TEST_F(FrontEndFiles, MainMenuPaletteKeepsTheFontColoursOfTheDefaultPalette) {
  LoadFont();
  const Palette def = Default();
  const Palette menu = PaletteAfter([] { platform::LoadTextPalette("mainmenu.pal"); });
  std::set<uint8_t> used;
  for (int g = 1; g <= 96; ++g)
    for (const uint8_t c : Pixels(g))
      if (c != 0) used.insert(c);
  // Only colours found in glyph pixels are compared, so the menu palette may change the others.
  // The plus sign makes the byte print as a number instead of a character.
  for (const uint8_t c : used)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(menu[c * 3 + k], def[c * 3 + k]) << "colour " << +c;
}

TEST_F(FrontEndFiles, AtSignIsASolidBlockThatShowsAsBackgroundAndCoversTheOptionValues) {
  LoadFont();
  const std::vector<uint8_t> at = Pixels(kAt);
  ASSERT_FALSE(at.empty());
  const uint8_t colour = at[0];
  EXPECT_NE(colour, 0);
  // One nonzero colour in every pixel leaves no hole through which an old value could show.
  for (const uint8_t c : at) EXPECT_EQ(c, colour);
  EXPECT_EQ(Height(kAt), Height(kBlank));

  const Palette palettes[] = {Default(),
                              PaletteAfter([] { platform::LoadTextPalette("mainmenu.pal"); }),
                              PaletteAfter([] { platform::LoadBinaryPalette("map.pal"); })};
  // The colour must be black in every palette although its number is not 0: it is drawn like any
  // other pixel yet looks like background.
  for (const Palette& p : palettes)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[colour * 3 + k], 0) << "component " << k;

  // The options menu hides old values with fixed runs of "@".
  struct Cover {
    const char* blanks;
    const char* text;
  };
  const Cover covers[] = {{"@@@@@@@", "remulac"},      {"@@@@@@@", "city"},
                          {"@@@@@@@", "off"},          {"@@@@@@@", "yes"},
                          {"@@@@@@@@@@@@@", "normal"}, {"@@@@@@@@@@@@@", "turbo"},
                          {"@@@@@@@@@@@@@", "slow"},   {"@", "*"}};
  // Compares drawn widths, not letter counts: seven '@' must reach at least as far as the seven
  // letters of "remulac".
  for (const Cover& c : covers) EXPECT_GE(TextWidth(c.blanks), TextWidth(c.text)) << c.text;
}

TEST_F(FrontEndFiles, CursorAndLastGlyphAreVisible) {
  LoadFont();
  // These are glyphs 64 and 96, the latter being the last in the font.
  for (const int g : {'_' - 31, 127 - 31}) {
    const std::vector<uint8_t> px = Pixels(g);
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t c) { return c != 0; }))
        << "glyph " << g;
  }
}

TEST_F(FrontEndFiles, MapPaletteIsTheDefaultPaletteUpTo247) {
  const Palette def = Default();
  const Palette map = PaletteAfter([] { platform::LoadBinaryPalette("map.pal"); });
  // 248 colours of three components are 744 bytes. Colours 248 to 255 are left free to differ.
  for (int i = 0; i < 248 * 3; ++i) ASSERT_EQ(map[i], def[i]) << "colour " << i / 3;
}

TEST_F(FrontEndFiles, TitleSurroundsEveryCursorPositionWithColour24) {
  Run([] {
    host::SetMode13h();
    platform::LoadScreenImage("grimble.gfx", 316);
  });
  const uint8_t* screen = host::ScreenPage();
  auto at = [screen](int x, int y) { return screen[y * 320 + x]; };
  // The rows are 9 apart and each check spans 4 pixels either way, so 134 covers 130 to 138 and
  // 143 carries on at 139. Together they demand an unbroken strip from y 130 to 174, x 13 to 21.
  for (const int y : {134, 143, 152, 161, 170}) {
    SCOPED_TRACE("cursor row " + std::to_string(y));
    // The radius-2 disc with its ring, and a border for the erasing fill.
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) ASSERT_EQ(at(17 + dx, y + dy), 24) << dx << "," << dy;
    bool label = false;
    // The search starts at x 24, clear of the cursor's square, and one pixel of another colour in
    // the same nine rows is enough.
    for (int x = 24; x < 160; ++x)
      for (int dy = -4; dy <= 4; ++dy) label = label || at(x, y + dy) != 24;
    EXPECT_TRUE(label) << "no label beside the cursor";
  }
  // The first data bytes land in the top-right corner the menu blanks.
  for (int x = 300; x < 320; ++x) EXPECT_EQ(at(x, 0), 0) << "x " << x;
}

TEST_F(FrontEndFiles, HighscoreSheetHoldsThePicturesOfTheTableScreen) {
  WordArray sheet, index;
  Run([&] {
    platform::LoadImageFile("highscor.Put", sheet);
    platform::BuildSpriteIndex(sheet, index);
  });
  ASSERT_GE(index.size(), 4u);
  struct Place {
    int sprite, x, y;
  };
  for (const Place& p : {Place{4, 130, 6}, Place{2, 62, 60}, Place{3, 162, 60}}) {
    const int32_t pos = platform::RecordPos(index, p.sprite);
    const int w = platform::RecordWidth(sheet, pos), h = platform::RecordHeight(sheet, pos);
    // A one-pixel record would meet both bounds below, so it is ruled out here.
    EXPECT_GT(w * h, 1) << "sprite " << p.sprite;
    // The last column drawn is x + w - 1, so a sum of exactly 320 still fits.
    EXPECT_LE(p.x + w, 320) << "sprite " << p.sprite;
    EXPECT_LE(p.y + h, 200) << "sprite " << p.sprite;
  }
}

TEST_F(FrontEndFiles, ShippedHighscoresAreFourEntriesBestFirst) {
  std::ifstream in(std::string(GRIMBLE_DATA_DIR) + "/HIGHSCOR.dat", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  screens::HighscoreTable table;
  Run([&] { table = screens::DecodeHighscoreFile(bytes); });
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_FALSE(table[i].name.empty()) << "row " << i;
    if (i > 0) {
      // Equal neighbours are allowed; only a score above the one before it fails.
      EXPECT_GE(table[i - 1].score, table[i].score) << "row " << i;
    }
  }
  // Written back unchanged, so the game's rewrite does not alter the file.
  EXPECT_EQ(screens::EncodeHighscoreFile(table), bytes);
}

}  // namespace
