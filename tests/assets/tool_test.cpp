// The asset tool as people use it: compile, info, export, icon and import from the
// command line, and messages that point at the broken line.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/sheets.h"

#ifdef GRIMBLE_ASSET_TOOL

namespace {

namespace fs = std::filesystem;
using platform::WordArray;

// The status is the exit code of the shell that ran the tool, or -1 if the shell did not exit
// normally, so no test that expects 0 or 1 can pass by accident in that case.
struct Result {
  int status;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, with no error here. Callers that index
// into the result check its size first.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives a test its own directory and a way to run the tool as a separate process. Load goes the
// other way and starts the game's machine inside the test, so that what the tool wrote is judged
// by the game's own loader and not by the tool's reader.
class AssetTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id together keep tests that run side by side out of one
    // another's files.
    dir_ = fs::temp_directory_path() /
           ("grimble_assets_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // A process id can come round again, so a folder left by a broken run is cleared before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The machine goes first because Load may have started it with a data folder inside dir_. This
    // also runs after tests that started no machine or have already stopped theirs.
    host::testing::StopMachine();
    fs::remove_all(dir_);
  }

  // The arguments are pasted into a shell command as they are, so callers put quotes round their
  // paths themselves. Both output streams go to files in dir_ that the next call overwrites; the
  // Result holds copies, so an earlier one stays valid.
  Result Tool(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string command = std::string("\"") + GRIMBLE_ASSET_TOOL + "\" " + args + " >\"" +
                                out.string() + "\" 2>\"" + err.string() + "\"";
    // std::system gives a wait status, not an exit code, so it has to be taken apart with the
    // macros below.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  }

  fs::path Write(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps the line ends as written.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  // A sheet loaded by the game's loader from a folder.
  void Load(const fs::path& folder, const std::string& name, WordArray& sheet, WordArray& index) {
    // An empty string means the machine started. A failed ASSERT leaves only this function, and
    // the test that called Load runs on.
    ASSERT_EQ(host::testing::StartMachine({.dataDir = folder.string()}), "");
    ASSERT_EQ(host::testing::RunGame([&] {
                platform::LoadImageFile(name, sheet);
                platform::BuildSpriteIndex(sheet, index);
              }),
              -1);
  }

  // Copies sprite n, counted from 1: two header words, then one byte per pixel. The index gives a
  // byte offset, so the word array is read as bytes. The padding byte after an odd record is left
  // out: 3 x 3 pixels give 9 + 4 = 13 bytes, though the record fills 14 in the sheet.
  static std::vector<uint8_t> Record(const WordArray& sheet, const WordArray& index, int n) {
    const int32_t pos = platform::RecordPos(index, n);
    const int size = platform::RecordWidth(sheet, pos) * platform::RecordHeight(sheet, pos) + 4;
    const auto* bytes = reinterpret_cast<const uint8_t*>(sheet.data());
    return std::vector<uint8_t>(bytes + pos, bytes + pos + size);
  }

  fs::path dir_;
};

TEST_F(AssetTool, CompiledSheetHoldsTheSourcesRecordsPixelsAndIndex) {
  const fs::path source = Write("two.sprites",
                                "# two sprites of odd sizes, so the first needs padding\n"
                                "legend . 0\n"
                                "legend a 40\n"
                                "legend b 200\n"
                                "sprite 1 3 3 odd\n"
                                "a.a\n"
                                ".b.\n"
                                "a.a\n"
                                "\n"
                                "sprite 2 2 1\n"
                                "ba\n");
  ASSERT_EQ(
      Tool("compile \"" + source.string() + "\" \"" + (dir_ / "two.put").string() + "\"").status,
      0);
  // The start column counts 16-bit elements from 1, so a first record of 14 bytes, or 7 elements,
  // puts the next one at 1 + 7 = 8.
  const Result info = Tool("info \"" + (dir_ / "two.put").string() + "\"");
  EXPECT_EQ(info.status, 0);
  // 4 + 9 bytes, padded to 14: the second record starts at element 8.
  EXPECT_EQ(info.out, "number width height start\n1 3 3 1\n2 2 1 8\n");

  WordArray sheet, index;
  Load(dir_, "two.put", sheet, index);
  ASSERT_EQ(index.size(), 2u);
  // Words are stored low byte first, and the width word is eight times the width in pixels: 3 * 8
  // = 24, then height 3. The pixels follow row by row with the legend applied, "a.a" becoming 40,
  // 0, 40.
  EXPECT_EQ(Record(sheet, index, 1),
            (std::vector<uint8_t>{24, 0, 3, 0, 40, 0, 40, 0, 200, 0, 40, 0, 40}));
  EXPECT_EQ(Record(sheet, index, 2), (std::vector<uint8_t>{16, 0, 1, 0, 200, 40}));
}

// Sends sprites of the real sheet through export, import and compile, then compares the bytes of
// the record at both ends. A loss in any of the three steps shows up here, though not which step
// caused it.
TEST_F(AssetTool, SpriteExportedForAnEditorImportsBackUnchanged) {
  const std::string city = std::string(GRIMBLE_DATA_DIR) + "/grimble.put";
  WordArray original, originalIndex;
  Load(GRIMBLE_DATA_DIR, "grimble.put", original, originalIndex);
  // The original sheet stays in the test's own arrays, so the machine can stop here and be started
  // again on dir_ inside the loop.
  host::testing::StopMachine();
  for (const int n : {1, 14, 22, 49}) {
    SCOPED_TRACE("sprite " + std::to_string(n));
    const fs::path png = dir_ / "one.png", source = dir_ / "one.sprites";
    // No --scale is given, unlike in the map test below, so the round trip has to restore the
    // sprite's size from whatever size export writes by default.
    ASSERT_EQ(Tool("export \"" + city + "\" default \"" + png.string() + "\" --sprite " +
                   std::to_string(n))
                  .status,
              0);
    ASSERT_EQ(Tool("import \"" + png.string() + "\" \"" + source.string() + "\"").status, 0);
    ASSERT_EQ(
        Tool("compile \"" + source.string() + "\" \"" + (dir_ / "one.put").string() + "\"").status,
        0);
    WordArray sheet, index;
    Load(dir_, "one.put", sheet, index);
    // The new sheet holds a single sprite, so it is number 1 there, whatever n was in the
    // original.
    EXPECT_EQ(Record(sheet, index, 1), Record(original, originalIndex, n));
    // The next pass calls Load again, which starts a machine of its own. If an ASSERT leaves the
    // loop early, TearDown does the stopping.
    host::testing::StopMachine();
  }
}

TEST_F(AssetTool, ExportsTheTitleAsTheScreenAndAMapAsTheWholeGrid) {
  // The string opens a quotation mark and does not close it. Each use below adds a file name and
  // the closing mark, which keeps a data path with spaces in one argument.
  const std::string data = std::string("\"") + GRIMBLE_DATA_DIR + "/";
  struct Case {
    std::string args;
    uint32_t width, height;
  };
  // The map's size is 18 columns by 17 rows of 20-pixel sprites, so 360 x 340.
  const Case cases[] = {
      {"export " + data + "grimble.gfx\" " + data + "mainmenu.pal\"", 320, 200},
      {"map " + data + "city.map\" " + data + "grimble.put\" default", 18 * 20, 17 * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path png = dir_ / "out.png";
    // Both cases write the same file name. Without this, a second export that wrote nothing would
    // be judged by the first one's picture.
    fs::remove(png);
    ASSERT_EQ(Tool(c.args + " \"" + png.string() + "\" --scale 1").status, 0);
    const std::string bytes = Slurp(png);
    // A PNG starts with 8 signature bytes, a 4-byte length and the chunk type at byte 12, then
    // width at 16 and height at 20. These 24 bytes are all that the checks below read.
    ASSERT_GE(bytes.size(), 24u);
    // PNG numbers have the high byte first: 0, 0, 1, 64 is 256 + 64 = 320. The cast to an unsigned
    // byte comes before the shift, since a plain char of 128 or more could be negative and spoil
    // the higher bits.
    auto word = [&bytes](size_t at) {
      return static_cast<uint32_t>(
          static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
          static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(word(16), c.width);
    EXPECT_EQ(word(20), c.height);
  }
}

// Rebuilds the expected icon pixel by pixel from the sprite's record and the default palette, and
// compares it with the PNG that the tool wrote.
TEST_F(AssetTool, IconIsTheSpriteScaledByAWholeFactorWithColourZeroClear) {
  const std::string city = std::string(GRIMBLE_DATA_DIR) + "/grimble.put";
  WordArray sheet, index;
  Load(GRIMBLE_DATA_DIR, "grimble.put", sheet, index);
  const std::vector<uint8_t> record = Record(sheet, index, 1);
  const int w = (record[0] | record[1] << 8) / 8, h = record[2] | record[3] << 8;
  const uint8_t* palette = host::DefaultPalette();
  host::testing::StopMachine();
  struct Case {
    int size, factor;  // factor 0: smaller than the sprite
  };
  // The factor is the largest whole one that fits. For a sprite 20 pixels on its longer side, 3 *
  // 20 = 60 fits into 64 and 80 does not; 12 * 20 = 240 fits into 256 and 260 does not.
  for (const Case c : {Case{64, 3}, Case{256, 12}, Case{16, 0}}) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    const fs::path png = dir_ / "icon.png";
    ASSERT_EQ(Tool("icon \"" + city + "\" default 1 " + std::to_string(c.size) + " \"" +
                   png.string() + "\"")
                  .status,
              0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer's size from it:
    // four bytes per pixel here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    // The loops below index the buffer by c.size, so a picture of another size must end the test
    // here.
    ASSERT_EQ(image.width, static_cast<unsigned>(c.size));
    ASSERT_EQ(image.height, static_cast<unsigned>(c.size));
    // A sprite that has to shrink has no whole factor to compare by, so only the picture's size
    // and the alpha of its first pixel are checked.
    if (c.factor == 0) {
      EXPECT_EQ(rgba[3], 0) << "a clear corner";
      continue;
    }
    // The scaled sprite sits in the middle: for size 64, width 20 and factor 3 the left margin is
    // (64 - 60) / 2 = 2.
    const int left = (c.size - w * c.factor) / 2, top = (c.size - h * c.factor) / 2;
    // Counting gives one failure with a number in it, where a check per pixel could print tens of
    // thousands of lines.
    int mismatches = 0;
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * c.size + x) * 4];
        const int sx = (x - left) / c.factor, sy = (y - top) / c.factor;
        // The tests against left and top are needed because division rounds towards zero: with
        // left 2 and factor 3, x = 1 gives -1 / 3 = 0, which looks like the sprite's first column.
        const bool inside = x >= left && y >= top && sx < w && sy < h;
        const uint8_t colour = inside ? record[4 + sy * w + sx] : 0;
        if (colour == 0) {
          // Only alpha counts for a clear pixel; the colour stored beneath it may be anything.
          mismatches += p[3] != 0;
        } else {
          // Palette components have 6 bits. Repeating the top two bits at the bottom stretches
          // them to 8, so 63 becomes 252 | 3 = 255 and 0 stays 0.
          for (int k = 0; k < 3; ++k)
            mismatches += p[k] != ((palette[colour * 3 + k] << 2) | (palette[colour * 3 + k] >> 4));
          mismatches += p[3] != 255;
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(AssetTool, HelpNamesEveryCommandAndAWrongCallShowsIt) {
  const Result help = Tool("--help");
  EXPECT_EQ(help.status, 0);
  // The program's name is part of the text looked for, so a command's word somewhere in a
  // description does not count as its usage line.
  for (const char* command : {"build", "compile", "export", "map", "icon", "info", "import"})
    EXPECT_NE(help.out.find(std::string("grimble-assets ") + command), std::string::npos)
        << command;
  const Result wrong = Tool("frobnicate");
  EXPECT_NE(wrong.status, 0);
  EXPECT_NE(wrong.err.find("usage"), std::string::npos);
}

TEST_F(AssetTool, BrokenSpriteSourcesNameTheFileAndLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* where;  // expected "FILE:LINE:" suffix of the message's start
  };
  // Lines count from 1, and comments aside, blank ones count too. When rows are missing at the
  // end, the line named is the one after the last: the source has five lines and the message says
  // 6.
  const Case cases[] = {
      {"character without a legend", "legend . 0\nsprite 1 2 2\n..\n.x\n", ":4: "},
      {"short row", "legend . 0\nsprite 1 3 2\n...\n..\n", ":4: "},
      {"numbers out of order", "legend . 0\nsprite 1 1 1\n.\nsprite 3 1 1\n.\n", ":4: "},
      {"rows missing at the end", "legend . 0\n\nsprite 1 2 3\n..\n..\n", ":6: "},
      {"legend index too big", "legend . 0\nlegend a 256\nsprite 1 1 1\n.\n", ":2: "},
      {"unknown line", "legend . 0\nsprit 1 1 1\n.\n", ":2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = Write("bad.sprites", c.text);
    const Result r =
        Tool("compile \"" + source.string() + "\" \"" + (dir_ / "bad.put").string() + "\"");
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the message must open with the program, the path and the line.
    EXPECT_EQ(r.err.rfind("grimble-assets: " + source.string() + c.where, 0), 0u) << r.err;
  }
}

TEST_F(AssetTool, BrokenFontsMapsAndPalettesInABuildNameTheFileAndLine) {
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    const char* where;
  };
  // Sixteen good rows, one fewer than a map has. A row is 18 digits, 17 commas, CR and LF, which
  // makes 37 bytes, so substr(0, 37 * k) below cuts out k whole rows.
  std::string goodRows;
  for (int r = 0; r < 16; ++r) goodRows += "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2\r\n";
  // A font of 1 x 1 glyphs whose "@" has a hole: it could not hide text.
  std::string font = "legend . 0\nlegend X 31\n";
  for (int g = 1; g <= 96; ++g)
    font += "sprite " + std::to_string(g) + " 1 1\n" + (g == 33 ? ".\n" : "X\n");
  const std::string firstRow = "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2\r\n";
  // The map cases with a bad second row add 15 good ones to reach 17 rows, so the bad cell is the
  // only fault. With only 16 rows the map ends early, and the line named is 17, just past the end.
  const Case cases[] = {
      {"wall where the hero stands", "city.map",
       firstRow + "2,2,2,2,2,2,2,2,2,49,2,2,2,2,2,2,2,2\r\n" + goodRows.substr(0, 37 * 15), ":2: "},
      {"hollow blanking glyph", "font.sprites", font, ":67: "},
      {"word in a map", "city.map", goodRows.substr(0, 37 * 2) + "2,x\r\n", ":3: "},
      {"sprite the sheet lacks", "remulac.map",
       firstRow + "2,250,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2\r\n" + goodRows.substr(0, 37 * 15),
       ":2: "},
      {"too few codes", "city.map", goodRows, ":17: "},
      {"component above 63", "map.pal.txt", "0,0,0\n1,2,64\n", ":2: "},
  };
  const fs::path assets = fs::path(GRIMBLE_SOURCE_DIR) / "assets";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = dir_ / "assets";
    // A fresh copy for each case removes the file broken by the one before, so a build has one
    // fault to report. The source tree's own assets are only read.
    fs::remove_all(copy);
    fs::copy(assets, copy, fs::copy_options::recursive);
    std::ofstream(copy / c.file, std::ios::binary | std::ios::trunc) << c.text;
    const Result r = Tool("build \"" + copy.string() + "\" \"" + (dir_ / "out").string() + "\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("grimble-assets: " + (copy / c.file).string() + c.where, 0), 0u) << r.err;
  }
}

}  // namespace

#endif  // GRIMBLE_ASSET_TOOL
