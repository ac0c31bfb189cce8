/*
 * Builds indexes over sprite sheets and loads image files into sheets or onto the screen. A sheet
 * is an array of 16-bit words with its records back to back; BuildSpriteIndex lists the position
 * of each record in words, counted from 1. RecordPos turns an index entry into a byte offset,
 * which RecordWidth and RecordHeight take to read the record's size. The index tests work on plain
 * arrays, while the loading tests write files into a DataDir and start a machine on it.
 */
#include "platform/sheets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "platform/fixture.h"
#include "platform/image_format.h"

namespace {

using platform::WordArray;
using platform_test::DataDir;
using platform_test::FatalMessageOf;
using platform_test::SheetBytes;
using platform_test::Solid;
using platform_test::WordsOf;

// Three records of 2 x 3, 1 x 1 and 4 x 2 pixels: 5, 3 and 6 words.
std::vector<uint8_t> ThreeRecords() {
  // A record is a header of four bytes and one byte per pixel, rounded up to whole words: 1 x 1
  // takes 5 bytes and so 3 words. Together the three make 14 words, or 28 bytes.
  return SheetBytes({Solid(2, 3, 1), Solid(1, 1, 2), Solid(4, 2, 3)});
}

TEST(PlatformSheets, IndexesEveryRecordWhateverFollowsTheLast) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    WordArray index;
  };
  std::vector<uint8_t> oneSpare = ThreeRecords();
  oneSpare.insert(oneSpare.end(), {0x55, 0x55});
  std::vector<uint8_t> twoSpare = ThreeRecords();
  twoSpare.insert(twoSpare.end(), {0, 0, 0, 0});
  // The positions add up the sizes: 1, 1 + 5 = 6, 6 + 3 = 9, and 15 just past the last record. One
  // spare word cannot hold a header of two words, so it adds no entry; two spare words can, and
  // add 15.
  const Case cases[] = {
      {"no spare word", ThreeRecords(), {1, 6, 9}},
      {"one spare word", oneSpare, {1, 6, 9}},
      {"two spare words read as one more record", twoSpare, {1, 6, 9, 15}},
      {"a 3 x 3 record takes 7 words", SheetBytes({Solid(3, 3, 1), Solid(1, 1, 1)}), {1, 8}},
      {"a one-element sheet still indexes its first record", {8, 0}, {1}},
      {"an empty sheet too", {}, {1}},
  };
  for (const Case& c : cases) {
    // The old entries must be gone afterwards, including those beyond the length of the new index.
    WordArray index = {99, 99, 99, 99, 99, 99, 99};
    platform::BuildSpriteIndex(WordsOf(c.bytes), index);
    EXPECT_EQ(index, c.index) << c.what;
  }
}

TEST(PlatformSheets, RecordPositionsAndSizesComeFromTheIndex) {
  const WordArray sheet = WordsOf(ThreeRecords());
  WordArray index;
  platform::BuildSpriteIndex(sheet, index);
  EXPECT_EQ(platform::RecordPos(index, 1), 0);
  // Entry 3 is word 9 counted from 1, so its byte offset is (9 - 1) * 2 = 16.
  EXPECT_EQ(platform::RecordPos(index, 3), 16);
  EXPECT_EQ(platform::RecordWidth(sheet, 16), 4);
  EXPECT_EQ(platform::RecordHeight(sheet, 16), 2);
  // Record numbers start at 1, so 0 and 4 lie outside the three records and give -1. A position
  // outside the sheet gives size 0.
  EXPECT_EQ(platform::RecordPos(index, 0), -1);
  EXPECT_EQ(platform::RecordPos(index, 4), -1);
  EXPECT_EQ(platform::RecordWidth(sheet, 100), 0);
  EXPECT_EQ(platform::RecordHeight(sheet, -1), 0);
}

TEST(PlatformSheets, DamagedSheetsGiveABoundedIndex) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Zero means that the exact count is left open and only the limit of 1000 is checked.
    size_t entries;
  };
  // 1200 records of one pixel: only 1000 fit in an index.
  std::vector<uint8_t> many;
  for (int i = 0; i < 1200; ++i) platform::AppendSpriteRecord(many, 1, 1, {7});
  // A record of -1 x 4 pixels has size 0 and never moves on.
  const std::vector<uint8_t> stuck = {0xF8, 0xFF, 4, 0, 0, 0, 0, 0};
  // A record of -8 x 8 pixels moves backwards.
  const std::vector<uint8_t> backwards = {0xC0, 0xFF, 8, 0, 0, 0, 0, 0, 0, 0};
  // 200 x 200 pixels: its size overflows 16 bits.
  std::vector<uint8_t> huge = {0x40, 0x06, 200, 0};
  huge.resize(200, 0);
  // The first header word is the width times 8. FFF8h is -8, so -1 pixel wide: 4 + (-1 * 4) = 0
  // bytes, and only the limit of 1000 entries ends the walk. FFC0h is -64, so -8 wide, and 4 - 64
  // = -60 bytes. 0640h is 1600, so 200 wide, and 4 + 40000 bytes is more than a signed 16-bit
  // number holds.
  const Case cases[] = {
      {"more than 1000 records", many, 1000},
      {"a record of no size", stuck, 1000},
      {"a record of negative size", backwards, 1000},
      {"a record too large for 16 bits", huge, 0},
  };
  for (const Case& c : cases) {
    WordArray index;
    platform::BuildSpriteIndex(WordsOf(c.bytes), index);
    if (c.entries > 0) {
      EXPECT_EQ(index.size(), c.entries) << c.what;
    } else {
      EXPECT_LE(index.size(), 1000u) << c.what;
    }
    // The first record starts at word 1 however damaged the sheet is.
    EXPECT_EQ(index.front(), 1) << c.what;
  }
}

TEST(PlatformSheets, SizesTheSheetFromTheFileAndLoadsTheHeaderLength) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t elements;
    size_t loadedBytes;
  };
  const std::vector<uint8_t> data = ThreeRecords();  // 28 bytes
  std::vector<uint8_t> oneByteMore = platform::EncodeImageFile(data);
  oneByteMore.push_back(0xAA);
  // An odd length with no byte to spare would reach one byte past the room.
  std::vector<uint8_t> oddData(29, 0x11);
  // The room is what follows the 7-byte file header, in whole words. 29 bytes give 14 words, or 28
  // bytes, so the last byte of the odd data is left out rather than written past the array.
  const Case cases[] = {
      {"exact file", platform::EncodeImageFile(data), 14, 28},
      {"one byte after the data", oneByteMore, 14, 28},
      {"odd length without a spare byte", platform::EncodeImageFile(oddData), 14, 28},
      {"no data", platform::EncodeImageFile({}), 0, 0},
  };
  for (const Case& c : cases) {
    DataDir dir;
    dir.Write("test.put", c.file);
    ASSERT_EQ(dir.Start(), "");
    // 40 words are more than any case loads, so the array has to shrink as well.
    WordArray sheet(40, 0x7777);  // the old contents must go
    EXPECT_EQ(host::testing::RunGame([&] { platform::LoadImageFile("test.put", sheet); }), -1)
        << c.what;
    ASSERT_EQ(sheet.size(), c.elements) << c.what;
    const auto* bytes = reinterpret_cast<const uint8_t*>(sheet.data());
    for (size_t i = 0; i < c.elements * 2; ++i) {
      // The data starts at byte 7 of the file, right after the header.
      const uint8_t expected = i < c.loadedBytes ? c.file[7 + i] : 0;
      ASSERT_EQ(bytes[i], expected) << c.what << " byte " << i;
    }
  }
}

TEST(PlatformSheets, LoadSpriteSheetFindsTheFileWhateverItsCaseAndIndexesIt) {
  DataDir dir;
  dir.Write("HIGHSCOR.PUT", platform::EncodeImageFile(ThreeRecords()));
  ASSERT_EQ(dir.Start(), "");
  // LoadSpriteSheet takes no arguments: it reads the name from spriteFile and leaves its results
  // in spriteSheet and spriteIndex.
  platform::spriteFile = "highscor.Put";
  EXPECT_EQ(host::testing::RunGame(platform::LoadSpriteSheet), -1);
  EXPECT_EQ(platform::spriteSheet.size(), 14u);
  EXPECT_EQ(platform::spriteIndex, (WordArray{1, 6, 9}));
}

TEST(PlatformSheets, MissingOrShortImageFilesStopTheProgramNamingTheFile) {
  struct Case {
    const char* what;
    bool present;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> cutShort = platform::EncodeImageFile(ThreeRecords());
  // The header still announces 28 bytes but only 27 follow, which stops the program.
  cutShort.resize(cutShort.size() - 1);
  const Case cases[] = {
      {"missing", false, {}, "grimblewheel: grimble.put: File not found\n"},
      {"empty", true, {}, "grimblewheel: grimble.put: Input past end of file\n"},
      {"header cut short",
       true,
       {0xFD, 0, 0, 0},
       "grimblewheel: grimble.put: Input past end of file\n"},
      {"data cut short", true, cutShort, "grimblewheel: grimble.put: Input past end of file\n"},
  };
  for (const Case& c : cases) {
    DataDir dir;
    if (c.present) dir.Write("grimble.put", c.file);
    ASSERT_EQ(dir.Start(), "");
    platform::spriteFile = "grimble.put";
    EXPECT_EQ(FatalMessageOf(platform::LoadSpriteSheet), c.message) << c.what;
    // The loader for screen images has to stop with the same message as the one for sheets.
    EXPECT_EQ(FatalMessageOf([] { platform::LoadScreenImage("grimble.put", 0); }),
              std::string(c.message))
        << c.what;
  }
}

TEST(PlatformSheets, ScreenImageFillsTheScreenFromTheOffsetAndDropsWhatIsPastItsEnd) {
  DataDir dir;
  std::vector<uint8_t> data(64000, 0);
  // The values run from 1 to 200 and are never 0, so a pixel of the image cannot be mistaken for
  // the empty screen before the offset.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(1 + i % 200);
  dir.Write("grimble.gfx", platform::EncodeImageFile(data));  // 316 bytes too many
  ASSERT_EQ(dir.Start(), "");
  EXPECT_EQ(host::testing::RunGame([] { platform::LoadScreenImage("grimble.gfx", 316); }), -1);
  const uint8_t* screen = host::ScreenPage();
  EXPECT_EQ(screen[315], 0);
  EXPECT_EQ(screen[316], data[0]);
  EXPECT_EQ(screen[320], data[4]);  // row 1 starts with the data's fifth byte
  // The last pixel takes data byte 63999 - 316 = 63683; the 316 bytes after it are dropped.
  EXPECT_EQ(screen[63999], data[63999 - 316]);
}

}  // namespace
