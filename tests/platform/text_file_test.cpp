/*
 * Reads numbers from text through TextFile, which hands out 16-bit values one after another and
 * stops the program when none is left. FileOf builds a file from a string in memory, so the
 * parsing tests touch no disk; only the last test goes through a DataDir and OpenData.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/testing/testing.h"
#include "platform/fixture.h"

namespace {

using platform::TextFile;
using platform_test::DataDir;
using platform_test::FatalMessageOf;

TextFile FileOf(const std::string& text) {
  return TextFile("test.txt", std::vector<uint8_t>(text.begin(), text.end()));
}

// A single TextFile serves all the reads because it carries the reading position. The count has to
// match the text, since one read too many ends the program.
std::vector<int16_t> Numbers(const std::string& text, int count) {
  TextFile file = FileOf(text);
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(file.ReadNumber());
  return out;
}

TEST(PlatformTextFile, ReadsNumbersSeparatedByCommasBlanksAndLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int16_t> numbers;
  };
  // A comma with nothing before it counts as an item, so "1,,3" gives a 0, while empty lines give
  // none. Junk after the digits is skipped up to the next separator: "12x,7a" gives 12 and 7.
  // Values out of range stop at the nearest end, so 40000 becomes 32767.
  const Case cases[] = {
      {"one line", "1,2,3,-4", {1, 2, 3, -4}},
      {"one per line", "1\r\n2\r\n3\r\n-4\r\n", {1, 2, 3, -4}},
      {"blanks", "  1 2   3 -4", {1, 2, 3, -4}},
      {"blanks around commas", "1 , 2,  3 ,-4\r\n", {1, 2, 3, -4}},
      {"empty lines between", "1\r\n\r\n2\r\n\r\n\r\n3,-4", {1, 2, 3, -4}},
      {"bare line feeds", "1\n2\n3\n-4\n", {1, 2, 3, -4}},
      {"an empty item is zero", "1,,3,-4", {1, 0, 3, -4}},
      {"the range of 16 bits", "32767,-32768,+5,0", {32767, -32768, 5, 0}},
      {"beyond 16 bits keeps to the ends", "40000,-99999,7,8", {32767, -32768, 7, 8}},
      {"trailing junk after the digits", "12x,7a,3,4", {12, 7, 3, 4}},
      {"score lines", " 42 \r\n 17 \r\n-3 \r\n 0 \r\n", {42, 17, -3, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Numbers(c.text, static_cast<int>(c.numbers.size())), c.numbers) << c.what;
}

TEST(PlatformTextFile, ReadingPastTheEndStopsTheProgram) {
  struct Case {
    const char* what;
    std::string text;
    int numbers;  // read before the one too many
  };
  // In the last row the 2 behind the 1Ah mark does not count: the file ends at the mark.
  const Case cases[] = {
      {"empty file", "", 0},
      {"only blanks and line ends left", "1, 2\r\n  \r\n\r\n", 2},
      {"only the DOS end-of-file mark left", "1\r\n\x1A 2\r\n", 1},
  };
  ASSERT_EQ(host::testing::StartMachine({}), "");
  for (const Case& c : cases) {
    const std::string printed = FatalMessageOf([&] {
      TextFile file = FileOf(c.text);
      // The <= makes one read more than the text has numbers.
      for (int i = 0; i <= c.numbers; ++i) file.ReadNumber();
    });
    EXPECT_EQ(printed, "grimblewheel: test.txt: Input past end of file\n") << c.what;
  }
  host::testing::StopMachine();
}

TEST(PlatformTextFile, OpensDataFilesByNameAndStopsWhenOneIsMissing) {
  DataDir dir;
  // The file is stored in capitals and opened in small letters, so the lookup must ignore case.
  dir.Write("CITY.MAP", "5,6\r\n");
  ASSERT_EQ(dir.Start(), "");
  int16_t first = 0;
  EXPECT_EQ(host::testing::RunGame([&] { first = TextFile::OpenData("city.map").ReadNumber(); }),
            -1);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(FatalMessageOf([] { TextFile::OpenData("remulac.map"); }),
            "grimblewheel: remulac.map: File not found\n");
}

}  // namespace
