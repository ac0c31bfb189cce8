/*
 * Checks how the highscore table is turned into file bytes and back, how short, missing or oddly
 * laid out files are read, and where a new row lands. The plain tests work on tables and byte
 * strings in memory. The HighscoreDisk tests call Start, place or remove HIGHSCOR.dat in the data
 * folder, and then run the game's file functions inside RunGame, which gives status 1 for a stop
 * with an error message and -1 for an ordinary return.
 */
#include "screens/highscore_file.h"

#include <gtest/gtest.h>

#include "screens/screens.h"
#include "screens/test_support.h"

namespace {

using screens::HighscoreTable;
using screens_test::Bytes;
using screens_test::ReadFileBytes;
using screens_test::WriteFileBytes;

// The four names come first, then the four scores, each on its own CR LF line and each number
// between blanks. The names take 6 + 5 + 5 + 5 = 21 bytes and the scores 6 + 6 + 5 + 5 = 22,
// together 43.
const std::string kExample = "ANNA\r\nBOB\r\nCAT\r\nDAN\r\n 42 \r\n 17 \r\n 5 \r\n 0 \r\n";

TEST(HighscoreFile, WritesTheExampleTableInItsFortyThreeBytes) {
  const HighscoreTable table = {{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}};
  EXPECT_EQ(screens::EncodeHighscoreFile(table), Bytes(kExample));
  EXPECT_EQ(kExample.size(), 43u);
}

TEST(HighscoreFile, ReadsBackWhatItWritesIncludingEmptyNamesAndNegativeScores) {
  // The second table holds the limits: 32767 and -32768 are the ends of int16_t, and ten
  // characters are as many as the name editor accepts.
  const HighscoreTable tables[] = {
      {{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}},
      {{{"", -3}, {"two words", 32767}, {"", -32768}, {"1234567890", 0}}},
  };
  for (const HighscoreTable& table : tables) {
    const auto bytes = screens::EncodeHighscoreFile(table);
    const HighscoreTable back = screens::DecodeHighscoreFile(bytes);
    for (size_t row = 0; row < 4; ++row) {
      EXPECT_EQ(back[row].name, table[row].name) << row;
      EXPECT_EQ(back[row].score, table[row].score) << row;
    }
    EXPECT_EQ(screens::EncodeHighscoreFile(back), bytes);
  }
}

TEST(HighscoreFile, ReadsItemsByTheFileInputRules) {
  struct Case {
    const char* what;
    std::string file;
    HighscoreTable expected;
  };
  // The reader takes eight items in a row, names first, and does not tie them to line numbers. In
  // the comma case A, B, C and D fill the names, 5 becomes the first score and the line with 4 is
  // left unread; with "5 79" one line supplies two scores, so seven lines are enough. An empty
  // line still counts as an item: an empty name, or a score of 0.
  const Case cases[] = {
      {"leading blanks skipped, trailing blanks kept",
       "  BOB\r\nBOB  \r\nC\r\nD\r\n 7 \r\n7\r\n  7\r\n-7\r\n",
       {{{"BOB", 7}, {"BOB  ", 7}, {"C", 7}, {"D", -7}}}},
      {"empty name lines",
       "\r\n\r\nCAT\r\n\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"", 1}, {"", 2}, {"CAT", 3}, {"", 4}}}},
      {"a comma ends a name and shifts the items",
       "A,B\r\nC\r\nD\r\n5\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"A", 5}, {"B", 1}, {"C", 2}, {"D", 3}}}},
      {"lines after the eighth are ignored",
       kExample + "EVE\r\n 99 \r\n",
       {{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}}},
      {"empty score lines are zero, not the next line's number",
       "A\r\nB\r\nC\r\nD\r\n\r\n\r\n\r\n\r\n 5 \r\n 3 \r\n 2 \r\n 1 \r\n",
       {{{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}}},
      {"an empty sixth line is row 2's score",
       "A\r\nB\r\nC\r\nD\r\n 9 \r\n\r\n 7 \r\n 6 \r\n",
       {{{"A", 9}, {"B", 0}, {"C", 7}, {"D", 6}}}},
      {"blanks only on a score line",
       "A\r\nB\r\nC\r\nD\r\n   \r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"A", 0}, {"B", 2}, {"C", 3}, {"D", 4}}}},
      {"a quoted name runs to the quote",
       "\"A,B\" tail\r\nB\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"A,B", 1}, {"B", 2}, {"C", 3}, {"D", 4}}}},
      {"the last line needs no line end",
       "A\r\nB\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n 4",
       {{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}}},
      {"a tab belongs to the name and ends the digits",
       "\tA\r\nB\t\r\nC\r\nD\r\n 1\t\r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"\tA", 1}, {"B\t", 2}, {"C", 3}, {"D", 4}}}},
      {"Ctrl-Z is a character like any other",
       "A\x1A\r\n\x1A\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n\x1A",
       {{{"A\x1A", 1}, {"\x1A", 2}, {"C", 3}, {"D", 4}}}},
      {"a CR not followed by LF ends the item alone",
       "A\rB\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n",
       {{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}}},
      {"a second number on a score line is the next score, read whole",
       "A\r\nB\r\nC\r\nD\r\n5 79\r\n 3 \r\n 2 \r\n",
       {{{"A", 5}, {"B", 79}, {"C", 3}, {"D", 2}}}},
      {"LF line ends, as an editor on another system saves the table",
       "ANNA\nBOB\n\nDAN\n 42 \n\n 5 \n 0 \n",
       {{{"ANNA", 42}, {"BOB", 0}, {"", 5}, {"DAN", 0}}}},
  };
  for (const Case& c : cases) {
    const HighscoreTable table = screens::DecodeHighscoreFile(Bytes(c.file));
    for (size_t row = 0; row < 4; ++row) {
      EXPECT_EQ(table[row].name, c.expected[row].name) << c.what << ", row " << row + 1;
      EXPECT_EQ(table[row].score, c.expected[row].score) << c.what << ", row " << row + 1;
    }
  }
}

class HighscoreDisk : public screens_test::ScreenTest {};

TEST_F(HighscoreDisk, StopsWithFileNotFoundOrInputPastEndOfFile) {
  struct Case {
    const char* what;
    bool present;
    std::string file;
    const char* message;
  };
  // A last item of nothing but blanks counts as missing, because leading blanks are skipped before
  // the end of the file is met. A last line with a digit but no line end is accepted, as the
  // decoder cases show.
  const Case cases[] = {
      {"missing", false, "", "grimblewheel: HIGHSCOR.dat: File not found\n"},
      {"empty", true, "", "grimblewheel: HIGHSCOR.dat: Input past end of file\n"},
      {"seven lines", true, "A\r\nB\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n",
       "grimblewheel: HIGHSCOR.dat: Input past end of file\n"},
      {"only blanks after the seventh line", true, "A\r\nB\r\nC\r\nD\r\n 1 \r\n 2 \r\n 3 \r\n  ",
       "grimblewheel: HIGHSCOR.dat: Input past end of file\n"},
  };
  for (const Case& c : cases) {
    Start("");
    // Removing a file that is not there is no error, so each case begins without one, whatever was
    // left there before.
    std::filesystem::remove(data_ / "HIGHSCOR.dat");
    if (c.present) WriteFileBytes(data_ / "HIGHSCOR.dat", Bytes(c.file));
    ::testing::internal::CaptureStderr();
    const int status = host::testing::RunGame([] { screens::ReadHighscoreFile(); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.what;
    EXPECT_EQ(status, 1) << c.what;
  }
}

TEST_F(HighscoreDisk, ReplacesTheFileWithTheNewTable) {
  Start("");
  const HighscoreTable table = {{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}};
  EXPECT_EQ(host::testing::RunGame([&] { screens::WriteHighscoreFile(table); }), -1);
  EXPECT_EQ(ReadFileBytes(data_ / "HIGHSCOR.dat"), Bytes(kExample));
  HighscoreTable back;
  EXPECT_EQ(host::testing::RunGame([&] { back = screens::ReadHighscoreFile(); }), -1);
  EXPECT_EQ(back[0].name, "ANNA");
  EXPECT_EQ(back[3].score, 0);
}

TEST_F(HighscoreDisk, AFailedWriteStopsNamingTheFileAndTheFault) {
  Start("");
  // A plain file where the folder should be: nothing can be created in it.
  const auto blocked = data_ / "not-a-folder";
  WriteFileBytes(blocked, Bytes("x"));
  host::machine::SetSaveDirectory(blocked.string());
  ::testing::internal::CaptureStderr();
  const int status = host::testing::RunGame([] {
    screens::WriteHighscoreFile({{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}}});
  });
  const std::string message = ::testing::internal::GetCapturedStderr();
  host::machine::SetSaveDirectory("");
  EXPECT_EQ(status, 1);
  // It says what failed, and where.
  EXPECT_EQ(message, "grimblewheel: HIGHSCOR.dat: cannot make the folder " + blocked.string() +
                         " (Not a directory)\n");
  // The file in the way must keep its one byte: the failed save neither replaces nor empties it.
  EXPECT_EQ(ReadFileBytes(blocked), Bytes("x"));
}

// Another game may have saved a score between this game's reading of the
// table and its writing: the new row goes into the table on disk then.
TEST_F(HighscoreDisk, InsertsTheNewRowIntoTheTableOnDiskWhenItIsWritten) {
  // The row is placed among the rows on disk, but row 4 of the table read earlier also decides
  // whether it is added at all. A score of 10 would beat the 5 on disk, yet it only equals the 10
  // in this table, so nothing is added. A score of 15 beats that 10 but not the 20 now on disk, so
  // it is dropped too.
  const HighscoreTable read = {{{"A", 40}, {"B", 30}, {"C", 20}, {"D", 10}}};
  const HighscoreTable other = {{{"A", 40}, {"X", 35}, {"B", 30}, {"C", 20}}};
  struct Case {
    const char* what;
    bool onDisk;  // false: the file is gone
    HighscoreTable disk;
    int16_t score;
    HighscoreTable expected;
  };
  const Case cases[] = {
      {"nothing changed: the row goes in as the game would put it",
       true,
       read,
       25,
       {{{"A", 40}, {"B", 30}, {"N", 25}, {"C", 20}}}},
      {"both rows are kept", true, other, 25, {{{"A", 40}, {"X", 35}, {"B", 30}, {"N", 25}}}},
      {"the other game's rows now keep this one out", true, other, 15, other},
      {"a score equal to row 4 as read adds no row",
       true,
       {{{"A", 40}, {"B", 30}, {"C", 20}, {"E", 5}}},
       10,
       {{{"A", 40}, {"B", 30}, {"C", 20}, {"E", 5}}}},
      {"no file: the table as read", false, {}, 25, {{{"A", 40}, {"B", 30}, {"N", 25}, {"C", 20}}}},
  };
  for (const Case& c : cases) {
    Start("");
    std::filesystem::remove(data_ / "HIGHSCOR.dat");
    if (c.onDisk) WriteFileBytes(data_ / "HIGHSCOR.dat", screens::EncodeHighscoreFile(c.disk));
    // A vanished file is no error here, unlike in ReadHighscoreFile: the call returns normally and
    // the row goes into the table passed in.
    EXPECT_EQ(
        host::testing::RunGame([&] { screens::WriteHighscoreFileWithNewRow(read, "N", c.score); }),
        -1)
        << c.what;
    EXPECT_EQ(ReadFileBytes(data_ / "HIGHSCOR.dat"), screens::EncodeHighscoreFile(c.expected))
        << c.what;
  }
}

TEST(HighscoreInsert, PutsTheNewRowBelowEqualScoresAndDropsTheLast) {
  const HighscoreTable table = {{{"A", 10}, {"B", 8}, {"C", 8}, {"D", 2}}};
  struct Case {
    int16_t score;
    const char* names;  // the four names after the insertion
  };
  // A score of 8 lands after B and C and pushes D out, while 2 would come fifth, after D, and so
  // falls off the end itself.
  const Case cases[] = {
      {11, "NABC"}, {10, "ANBC"}, {9, "ANBC"}, {8, "ABCN"}, {3, "ABCN"}, {2, "ABCD"},
  };
  for (const Case& c : cases) {
    const HighscoreTable result = screens::InsertHighscore(table, "N", c.score);
    std::string names;
    for (const auto& row : result) names += row.name;
    EXPECT_EQ(names, c.names) << c.score;
    for (const auto& row : result) {
      // With a score of 2 there is no N row and nothing to compare here; the joined names cover
      // that case.
      if (row.name == "N") {
        EXPECT_EQ(row.score, c.score);
      }
    }
  }
}

}  // namespace
