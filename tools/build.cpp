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

constexpr int kGlyphs = 96;  // codes 32..127
constexpr uint16_t kScreenSegment = 0xA000;

// The font's glyphs all share one height: text lines are laid out by it.
void CheckFont(const std::vector<SpriteSource>& glyphs, const std::string& fileName) {
  if (glyphs.size() != kGlyphs)
    Fail(fileName, 0,
         "holds " + std::to_string(glyphs.size()) + " glyphs, the font needs 96 (codes 32..127)");
  for (const SpriteSource& g : glyphs)
    if (g.height != glyphs[0].height)
      Fail(fileName, g.line,
           "glyph " + std::to_string(g.number) + " is " + std::to_string(g.height) +
               " high, the blank is " + std::to_string(glyphs[0].height));
}

int WriteSheet(const std::string& source, const std::string& out) {
  const std::vector<SpriteSource> sprites = ReadSpriteSourceFile(source);
  WriteBinaryFile(out, platform::EncodeImageFile(EncodeSheet(sprites, source)));
  return static_cast<int>(sprites.size());
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBinaryFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void CopyMap(const std::string& source, const std::string& out, int sheetCount,
             const std::string& sheetName) {
  const std::string text = ReadTextFile(source);
  std::vector<int> lines;
  const std::vector<int16_t> codes = ParseMapFile(text, source, &lines);
  CheckMapTiles(codes, sheetCount, source, sheetName, &lines);
  WriteText(out, text);
}

}  // namespace

void CompileSheet(const std::string& source, const std::string& out) { WriteSheet(source, out); }

void BuildAll(const std::string& assetsDir, const std::string& outDir) {
  const fs::path in(assetsDir);
  const fs::path out(outDir);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) Fail(outDir, 0, "cannot create the folder: " + ec.message());
  auto src = [&in](const char* name) { return (in / name).string(); };
  auto dst = [&out](const char* name) { return (out / name).string(); };

  const std::vector<SpriteSource> font = ReadSpriteSourceFile(src("font.sprites"));
  CheckFont(font, src("font.sprites"));
  WriteBinaryFile(dst("font.fnt"),
                  platform::EncodeImageFile(EncodeSheet(font, src("font.sprites"))));

  const int city = WriteSheet(src("city.sprites"), dst("grimble.put"));
  const int remulac = WriteSheet(src("remulac.sprites"), dst("grimble2.put"));
  WriteSheet(src("highscore.sprites"), dst("highscor.Put"));
  CopyMap(src("city.map"), dst("city.map"), city, "city.sprites");
  CopyMap(src("remulac.map"), dst("remulac.map"), remulac, "remulac.sprites");

  WriteText(dst("mainmenu.pal"), EncodeTextPalette(ParseTextPalette(
                                     ReadTextFile(src("mainmenu.pal")), src("mainmenu.pal"))));
  WriteBinaryFile(dst("map.pal"), EncodeBinaryPalette(ParseTextPalette(
                                      ReadTextFile(src("map.pal.txt")), src("map.pal.txt"))));

  const std::vector<uint8_t> title = RenderTitle(src("title.txt"));
  WriteBinaryFile(dst("grimble.gfx"),
                  platform::EncodeImageFile(TitleImageData(title), kScreenSegment, kTitleOffset));

  WriteBinaryFile(dst("HIGHSCOR.dat"),
                  screens::EncodeHighscoreFile(ParseHighscoreList(
                      ReadTextFile(src("highscores.txt")), src("highscores.txt"))));
}

}  // namespace assets
