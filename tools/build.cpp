/*
 * Builds the game's data files in a fixed order from the sources in one folder. Each source is
 * parsed and checked before its output is opened, so a bad one throws and leaves its old output
 * alone, while outputs written earlier in the run stay. Sheets come before maps because their
 * sprite counts bound the tile codes. CompileSheet takes the same sheet path for a single file.
 */
#include "build.h"

#include <filesystem>

#include "asset_error.h"
#include "game_files.h"
#include "palette_file.h"
#include "platform/image_format.h"
#include "sprite_source.h"
#include "title_source.h"

namespace assets {
namespace {

namespace fs = std::filesystem;

constexpr int kGlyphs = 96;         // codes 32..127
constexpr int kMaxGlyphHeight = 9;  // text lines are 10 pixels apart
// One-based number of "@": code 32 is glyph 1, so 64 - 31 = 33, at index 32 of the vector.
constexpr int kAtGlyph = '@' - 31;
constexpr uint16_t kScreenSegment = 0xA000;

// The font's glyphs all share one height: text lines are laid out by it.
// The blank is the cell of fixed-width text, so no glyph may be wider; "@"
// is drawn over old text to hide it, so it must be a solid block.
void CheckFont(const std::vector<SpriteSource>& glyphs, const std::string& fileName) {
  // This test has to stay first, since the code below indexes the blank and the "@" without
  // looking at the size.
  if (glyphs.size() != kGlyphs)
    Fail(fileName, 0,
         "holds " + std::to_string(glyphs.size()) + " glyphs, the font needs 96 (codes 32..127)");
  if (glyphs[0].height > kMaxGlyphHeight)
    Fail(fileName, glyphs[0].line,
         "the blank is " + std::to_string(glyphs[0].height) + " high, at most " +
             std::to_string(kMaxGlyphHeight) + " fit between lines of text");
  for (const SpriteSource& g : glyphs) {
    if (g.height != glyphs[0].height)
      Fail(fileName, g.line,
           "glyph " + std::to_string(g.number) + " is " + std::to_string(g.height) +
               " high, the blank is " + std::to_string(glyphs[0].height));
    if (g.width > glyphs[0].width)
      Fail(fileName, g.line,
           "glyph " + std::to_string(g.number) + " is " + std::to_string(g.width) +
               " wide, wider than the blank's cell of " + std::to_string(glyphs[0].width));
  }
  const SpriteSource& at = glyphs[kAtGlyph - 1];
  // Comparing every pixel with the first one proves a single colour, and the test for 0 rules out
  // a block that is uniform but empty.
  for (const uint8_t p : at.pixels)
    if (p == 0 || p != at.pixels[0])
      Fail(fileName, at.line, "'@' must be a solid block of one colour other than 0");
}

// The top left corner in map pixels, and the word the message uses for whoever stands there.
struct Box {
  int x, y;
  const char* who;
};

// The scenario puts the car and the hero on these boxes; a wall under one
// of their test points would hold the car or wall in the hero.
void CheckStartsFree(const std::vector<int16_t>& codes, const std::vector<int>& lines,
                     const std::string& fileName, const std::vector<Box>& boxes) {
  for (const Box& b : boxes)
    for (const auto& [px, py] : {std::pair{b.x + 1, b.y + 1}, std::pair{b.x + 18, b.y + 1},
                                 std::pair{b.x + 18, b.y + 18}, std::pair{b.x + 1, b.y + 18}}) {
      // Integer division turns pixels into a tile, row first. The car at 180,60 has a test point
      // 181,61, which gives row 3, column 9 and k = 3 * 18 + 9 = 63. Its opposite point 198,78
      // lands on the same tile, because a box on a multiple of 20 stays within one tile.
      const size_t k = static_cast<size_t>(py / 20 * 18 + px / 20);
      // The whole code is compared here, not just the low byte that picks the sprite: 305 draws
      // sprite 49 too, but does not match.
      if (codes[k] == 49)
        Fail(fileName, lines[k],
             "row " + std::to_string(py / 20) + " column " + std::to_string(px / 20) +
                 ": a wall where the " + b.who + " stands");
    }
}

// Returns the number of sprites written, which CopyMap needs as the highest sprite a map may use.
int WriteSheet(const std::string& source, const std::string& out) {
  const std::vector<SpriteSource> sprites = ReadSpriteSourceFile(source);
  WriteBinaryFile(out, platform::EncodeImageFile(EncodeSheet(sprites, source)));
  return static_cast<int>(sprites.size());
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBinaryFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The codes are parsed only to be checked. What gets written is the source text as it was read, so
// its layout survives. The line list goes from the parser to both checks so that they can name the
// line of a bad tile.
void CopyMap(const std::string& source, const std::string& out, int sheetCount,
             const std::string& sheetName, const std::vector<Box>& starts) {
  const std::string text = ReadTextFile(source);
  std::vector<int> lines;
  const std::vector<int16_t> codes = ParseMapFile(text, source, &lines);
  CheckMapTiles(codes, sheetCount, source, sheetName, &lines);
  CheckStartsFree(codes, lines, source, starts);
  WriteText(out, text);
}

}  // namespace

void CompileSheet(const std::string& source, const std::string& out) { WriteSheet(source, out); }

void BuildAll(const std::string& assetsDir, const std::string& outDir) {
  const fs::path in(assetsDir);
  const fs::path out(outDir);
  std::error_code ec;
  // With the error_code overload a failure comes back in ec instead of as a filesystem_error, so
  // it can be reported as an AssetError like the others. A folder that already exists is no error.
  fs::create_directories(out, ec);
  if (ec) Fail(outDir, 0, "cannot create the folder: " + ec.message());
  auto src = [&in](const char* name) { return (in / name).string(); };
  auto dst = [&out](const char* name) { return (out / name).string(); };

  const std::vector<SpriteSource> font = ReadSpriteSourceFile(src("font.sprites"));
  CheckFont(font, src("font.sprites"));
  WriteBinaryFile(dst("font.fnt"),
                  platform::EncodeImageFile(EncodeSheet(font, src("font.sprites"))));

  // Keep both counts: each is the limit for the map drawn with that sheet.
  const int city = WriteSheet(src("city.sprites"), dst("grimble.put"));
  const int remulac = WriteSheet(src("remulac.sprites"), dst("grimble2.put"));
  WriteSheet(src("highscore.sprites"), dst("highscor.Put"));
  CopyMap(src("city.map"), dst("city.map"), city, "city.sprites",
          {{180, 60, "car"}, {180, 20, "hero"}});
  // These boxes fall on column 9, rows 13 and 15. In the city map above they fall on rows 3 and 1.
  CopyMap(src("remulac.map"), dst("remulac.map"), remulac, "remulac.sprites",
          {{180, 260, "car"}, {180, 300, "hero"}});

  WriteText(dst("mainmenu.pal"), EncodeTextPalette(ParseTextPalette(
                                     ReadTextFile(src("mainmenu.pal")), src("mainmenu.pal"))));
  // Both palettes are parsed from text by the same function, and only the encoder differs.
  WriteBinaryFile(dst("map.pal"), EncodeBinaryPalette(ParseTextPalette(
                                      ReadTextFile(src("map.pal.txt")), src("map.pal.txt"))));

  const std::vector<uint8_t> title = RenderTitle(src("title.txt"));
  // The segment and offset go into the header. ExportPng later tells a title from a sheet by its
  // marker and by a length that fills the page from kTitleOffset.
  WriteBinaryFile(dst("grimble.gfx"),
                  platform::EncodeImageFile(TitleImageData(title), kScreenSegment, kTitleOffset));

  WriteBinaryFile(dst("HIGHSCOR.dat"),
                  screens::EncodeHighscoreFile(ParseHighscoreList(
                      ReadTextFile(src("highscores.txt")), src("highscores.txt"))));
}

}  // namespace assets
