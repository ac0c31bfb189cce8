/*
 * Tests the typing of a name and the whole step after a game that may put a score into the table.
 * NameEntry calls the editor directly and takes its result; EnterHighscore sets shell::finalScore
 * and a known HIGHSCOR.dat, then checks the file, its date and the clock. Both helpers add an end
 * line to the script as a backstop, so status -1 means that the screen finished by itself and 0
 * that it was still waiting for a key.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/machine/machine.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/highscore_file.h"
#include "screens/screens.h"
#include "screens/test_support.h"

namespace {

using screens_test::Bytes;
using screens_test::ReadFileBytes;
using screens_test::WriteFileBytes;

class NameEntry : public screens_test::ScreenTest {
 protected:
  // Runs the editor on the keys of the script; the status is -1 when it
  // returned by itself.
  int Edit(const std::string& script, std::string& name) {
    Start(script + "20000 end\n");
    return host::testing::RunGame([&] {
      name = screens::InputName(platform::backPageSeg, 131, 80, "  Congrats!", " Your Name:", 0,
                                platform::fontSheet, platform::fontIndex);
    });
  }
};

TEST_F(NameEntry, EditsTheNameWithTheKeysOfTheSystemBuffer) {
  struct Case {
    const char* what;
    std::string script;
    const char* name;
  };
  // A blank counts towards the two characters that Enter asks for, though it is dropped from the
  // end of the result: an "a" and a blank are accepted and give "a". Commas and quotation marks
  // have a meaning to the highscore file's reader, where a comma would end the name early.
  const Case cases[] = {
      {"plain", "100 type ab\\n\n", "ab"},
      {"Enter with 0 or 1 characters goes on", "100 type \\na\\nb\\n\n", "ab"},
      {"the 11th character is ignored", "100 type abcdefghijkl\\n\n", "abcdefghij"},
      {"Backspace removes the last", "100 type abc\\b\\bd\\n\n", "ad"},
      {"Backspace on an empty field", "100 type \\b\\bxy\\n\n", "xy"},
      {"Backspace after ten characters", "100 type abcdefghij\\bk\\n\n", "abcdefghik"},
      {"a leading blank is dropped", "100 tap SPACE\n+200 tap SPACE\n+200 type ab\\n\n", "ab"},
      {"one character and a blank", "100 type a\n+200 tap SPACE\n+200 type \\n\n", "a"},
      {"blanks inside stay", "100 type a\n+200 tap SPACE\n+200 type b\\n\n", "a b"},
      {"comma and quotation mark are refused", "100 type a,b\"c\\n\n", "abc"},
      {"Esc gives an empty name", "100 type abc\\e\n", ""},
      {"arrows and Tab change nothing", "100 tap UP\n+200 tap TAB\n+200 type ab\\n\n", "ab"},
  };
  for (const Case& c : cases) {
    // The name is assigned only if the editor returns, and no case expects this text, so a run cut
    // off by the end line cannot pass, not even where an empty name is expected.
    std::string name = "unset";
    EXPECT_EQ(Edit(c.script, name), -1) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_LT(host::testing::NowMs(), 19000) << c.what;
  }
}

TEST_F(NameEntry, ShowsTheTitlesAndTheFieldAsTyped) {
  // Ink in each of the first five 6-pixel cells of the field.
  auto cells = [&] {
    std::string ink;
    for (int cell = 0; cell < 5; ++cell) {
      int n = 0;
      // The ranges follow from the 131 and 80 that Edit passes: cell 0 is x 131 to 136 and cell 4
      // is x 155 to 160, each 9 rows high.
      for (int y = 80; y < 89; ++y)
        for (int x = 131 + 6 * cell; x < 137 + 6 * cell; ++x) n += Pixel(x, y) != 0;
      ink += n ? '#' : '.';
    }
    return ink;
  };
  struct Case {
    const char* what;
    std::string script;
    const char* cells;
  };
  const Case cases[] = {
      {"empty: the cursor in the first cell", "", "#...."},
      {"two glyphs, then the cursor", "100 type ab\n", "###.."},
      // The blank is dropped only after the cursor was placed behind it.
      {"a blank into the empty field", "100 tap SPACE\n", ".#..."},
      {"the blank gone at the next key", "100 tap SPACE\n+200 type a\n", "##..."},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(Edit(c.script, name), 0) << c.what;
    EXPECT_EQ(cells(), c.cells) << c.what;
    EXPECT_GT(InkInRows(50, 58), 0) << c.what;  // "You've entered highscore"
    EXPECT_GT(InkInRows(60, 68), 0) << c.what;  // title
    EXPECT_GT(InkInRows(70, 78), 0) << c.what;  // prompt
  }
}

class EnterHighscore : public screens_test::ScreenTest {
 protected:
  // The two 8s show where an equal score goes, and 2 is the score to beat.
  const std::string kTable = "A\r\nB\r\nC\r\nD\r\n 10 \r\n 8 \r\n 8 \r\n 2 \r\n";

  // Plays the end of a game that scored `score`; the file starts as kTable,
  // dated in the past so that a rewrite shows.
  int Finish(int16_t score, const std::string& script) {
    Start(script + "30000 end\n");
    WriteFileBytes(File(), Bytes(kTable));
    // This has to follow the write, which would set the date to now.
    std::filesystem::last_write_time(File(), Past());
    shell::finalScore = score;
    return host::testing::RunGame([] { screens::EnterHighscore(); });
  }
  std::filesystem::path File() const { return data_ / "HIGHSCOR.dat"; }
  static std::filesystem::file_time_type Past() {
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  }
  // Past is worked out anew here and so is no earlier than the date Finish set: an untouched file
  // fails the comparison, and a rewritten one passes it by about a day.
  bool Rewritten() const { return std::filesystem::last_write_time(File()) > Past(); }
};

TEST_F(EnterHighscore, LeavesEverythingAsItWasForAScoreBelowTheTable) {
  // A score of 1 is under the lowest row, so the function returns at once and leaves the key
  // handler in. The equal score in the next test takes the longer way, which removes it.
  EXPECT_EQ(Finish(1, ""), -1);
  EXPECT_LT(host::testing::NowMs(), 100);
  EXPECT_EQ(ReadFileBytes(File()), Bytes(kTable));
  EXPECT_FALSE(Rewritten());
  EXPECT_TRUE(host::machine::KeyHandlerInstalled());
  EXPECT_EQ(InkInRows(0, 199), 0);
}

TEST_F(EnterHighscore, RewritesTheSameTableWithoutAskingForAnEqualLowestScore) {
  // With no keys in the script a name prompt would wait until 30000; returning by itself shows
  // that none was opened.
  EXPECT_EQ(Finish(2, ""), -1);
  EXPECT_EQ(ReadFileBytes(File()), Bytes(kTable));
  EXPECT_TRUE(Rewritten());
  EXPECT_FALSE(host::machine::KeyHandlerInstalled());
  // The table was shown for its five seconds.
  EXPECT_GE(host::testing::NowMs(), 4900);
  EXPECT_LT(host::testing::NowMs(), 6000);
}

TEST_F(EnterHighscore, InsertsTheTypedNameAndWritesTheTable) {
  struct Case {
    const char* what;
    int16_t score;
    std::string keys;
    std::string file;
  };
  // D with its 2 drops out each time. In the Esc case the empty name is saved as an empty line
  // between C and 10.
  const Case cases[] = {
      {"equal scores go below", 8, "100 type ZED\\n\n+1000 tap SPACE\n",
       "A\r\nB\r\nC\r\nZED\r\n 10 \r\n 8 \r\n 8 \r\n 8 \r\n"},
      {"above the two 8s", 9, "100 type ZED\\n\n+1000 tap SPACE\n",
       "A\r\nZED\r\nB\r\nC\r\n 10 \r\n 9 \r\n 8 \r\n 8 \r\n"},
      {"a new best", 300, "100 type ZED\\n\n+1000 tap SPACE\n",
       "ZED\r\nA\r\nB\r\nC\r\n 300 \r\n 10 \r\n 8 \r\n 8 \r\n"},
      {"Esc inserts an empty name", 3, "100 type ZE\\e\n+1000 tap SPACE\n",
       "A\r\nB\r\nC\r\n\r\n 10 \r\n 8 \r\n 8 \r\n 3 \r\n"},
      {"an arrow is the one more key", 9, "100 type ZED\\n\n+1000 tap LEFT\n",
       "A\r\nZED\r\nB\r\nC\r\n 10 \r\n 9 \r\n 8 \r\n 8 \r\n"},
      {"so is a function key", 9, "100 type ZED\\n\n+1000 tap 59\n",
       "A\r\nZED\r\nB\r\nC\r\n 10 \r\n 9 \r\n 8 \r\n 8 \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Finish(c.score, c.keys), -1) << c.what;
    EXPECT_EQ(ReadFileBytes(File()), Bytes(c.file)) << c.what;
  }
}

TEST_F(EnterHighscore, WaitsForOneMoreKeyBeforeWritingTheTable) {
  EXPECT_EQ(Finish(9, "100 type ZED\\n\n"), 0);
  EXPECT_EQ(ReadFileBytes(File()), Bytes(kTable));
  EXPECT_FALSE(Rewritten());
}

}  // namespace
