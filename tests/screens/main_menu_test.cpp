/*
 * Drives the main menu and the screens it opens with timed key scripts, then judges the outcome by
 * the pixels shown, the simulated clock and the settings in shell. Run plays one script through
 * MainMenu, and the screen is looked at only after it has come back. Status 0 stands for a quit as
 * well as for the script's end, so tests that must tell them apart also read the clock. The help
 * and highscore fixtures build on Run and use the cursor check to know that the menu is gone.
 */
#include <gtest/gtest.h>

#include "host/machine/machine.h"
#include "screens/screens.h"
#include "screens/test_support.h"

namespace {

constexpr int kCursorX = 17;
// The rows are 9 pixels apart, counted from the bottom: item n lies at y = 170 - 9 * (n - 1), so
// item 5 is at 134.
constexpr int kRows[] = {170, 161, 152, 143, 134};  // items 1 (Quit) to 5 (Play)
constexpr uint8_t kDisc = 40;
constexpr uint8_t kSurround = 24;

class MainMenu : public screens_test::ScreenTest {
 protected:
  // The result is -1 when MainMenu returns, as it does on Play, and 0 when the program quits or
  // the script reaches its end line. A plain number in a script is a time in milliseconds; one
  // with a plus counts from the line before.
  int Run(const std::string& script) {
    Start(script);
    return host::testing::RunGame([] { screens::MainMenu(); });
  }
  // The item whose row shows the disc; 0 unless exactly one does and the
  // others show the title's surround.
  int ItemUnderCursor() {
    int item = 0;
    for (int i = 0; i < 5; ++i) {
      const uint8_t c = Pixel(kCursorX, kRows[i]);
      if (c == kDisc) {
        if (item) return 0;
        item = i + 1;
      } else if (c != kSurround) {
        return 0;
      }
    }
    return item;
  }
};

TEST_F(MainMenu, MovesTheCursorOneItemPerPressWithinTheFiveItems) {
  struct Case {
    const char* what;
    std::string script;
    int item;
  };
  // In the last case the order matters: taking down first would stop at item 1, and up would then
  // leave the cursor on 2.
  const Case cases[] = {
      {"built on Quit", "", 1},
      {"one up", "100 tap UP\n", 2},
      {"keypad 8 is up too", "100 tap 72\n", 2},
      {"up and back down", "100 tap UP\n+200 tap UP\n+200 tap DOWN\n", 2},
      {"down at the bottom stays", "100 tap DOWN\n", 1},
      {"up stops at Play",
       "100 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n", 5},
      {"a held up moves once", "100 down UP\n+1500 up UP\n", 2},
      {"up and down together cancel", "100 down UP\n+0 down DOWN\n+100 up UP\n+0 up DOWN\n", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script + "3000 end\n"), 0) << c.what;
    EXPECT_DOUBLE_EQ(host::testing::NowMs(), 3000) << c.what;
    EXPECT_EQ(ItemUnderCursor(), c.item) << c.what;
  }
}

TEST_F(MainMenu, DrawsTheCursorAsAFilledDiscInsideItsRing) {
  Run("500 end\n");
  // Colour 40 inside, colour 39 on the ring, the surround untouched outside.
  EXPECT_EQ(Pixel(kCursorX, 170), 40);
  // The disc has radius 2 around (17, 170): one pixel off diagonally is inside, two pixels
  // straight off is ring, and the corner two off both ways stays surround.
  EXPECT_EQ(Pixel(kCursorX + 1, 171), 40);
  EXPECT_EQ(Pixel(kCursorX + 2, 170), 39);
  EXPECT_EQ(Pixel(kCursorX, 168), 39);
  EXPECT_EQ(Pixel(kCursorX + 3, 170), kSurround);
  EXPECT_EQ(Pixel(kCursorX + 2, 172), kSurround);
  // The top-right corner, where the picture's first bytes land, is blanked.
  for (int x = 300; x < 320; ++x) EXPECT_EQ(Pixel(x, 0), 0) << x;
}

TEST_F(MainMenu, EndsTheProgramOnQuitOrEscWithTheHandlerRemoved) {
  const char* scripts[] = {"200 tap ENTER\n3000 end\n", "200 tap ESC\n3000 end\n",
                           "100 tap UP\n+200 tap ESC\n3000 end\n"};
  for (const char* script : scripts) {
    EXPECT_EQ(Run(script), 0) << script;
    // The script would run to 3000, so an earlier clock proves that the key ended the program;
    // status 0 alone would not.
    EXPECT_LT(host::testing::NowMs(), 1000) << script;
    EXPECT_FALSE(host::machine::KeyHandlerInstalled()) << script;
  }
}

// Enter on "exit menu" leaves the options at once; the menu built again
// must not take that Enter for its Quit.
TEST_F(MainMenu, WaitsForAHeldEnterToBeReleasedBeforeActing) {
  // Enter goes down at 600 and comes up at 2100, with the rebuilt menu's cursor on Quit. Reaching
  // 3000 shows that neither the held key nor its release was taken for a choice.
  EXPECT_EQ(Run("100 tap UP\n+200 tap ENTER\n+300 down ENTER\n+1500 up ENTER\n3000 end\n"), 0);
  EXPECT_DOUBLE_EQ(host::testing::NowMs(), 3000);
  EXPECT_EQ(ItemUnderCursor(), 1);
}

TEST_F(MainMenu, ReturnsOnPlayWithTheScreenClearedAndTheHandlerRemoved) {
  EXPECT_EQ(Run("100 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap ENTER\n9000 end\n"),
            -1);
  EXPECT_LT(host::testing::NowMs(), 2000);
  EXPECT_FALSE(host::machine::KeyHandlerInstalled());
  EXPECT_EQ(InkInRows(0, 199), 0);
}

// Options, then back: the menu is built again with the cursor on Quit.
TEST_F(MainMenu, ChangesTheSettingsInTheOptionsMenuAndComesBackOnQuit) {
  // Four ups lead from exit menu to the last option. Of the five downs on the way back, four reach
  // exit menu and the fifth has no effect. The speed starts at 5, goes 6, 6 on minus and then 5,
  // 4, 4 on plus.
  const std::string script =
      "100 tap UP\n+200 tap ENTER\n"                         // Options
      "+300 tap UP\n+200 tap ENTER\n"                        // scenario: remulac
      "+200 tap UP\n+200 tap ENTER\n"                        // save highscore: yes
      "+200 tap UP\n+200 tap ENTER\n"                        // sound: on
      "+200 tap UP\n+200 tap UP\n+200 tap ENTER\n"           // fps counter: on, up stays
      "+200 tap KPMINUS\n+200 tap KPMINUS\n"                 // slow, and slow stays
      "+200 tap KPPLUS\n+200 tap KPPLUS\n+200 tap KPPLUS\n"  // normal, turbo, turbo stays
      "+200 tap DOWN\n+200 tap DOWN\n+200 tap DOWN\n+200 tap DOWN\n+200 tap DOWN\n"
      "+200 tap ENTER\n"  // exit menu
      "+500 end\n";
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(shell::scenario, 2);
  EXPECT_EQ(shell::saveHighscore, -1);
  EXPECT_EQ(shell::soundOn, -1);
  EXPECT_EQ(shell::showFps, -1);
  EXPECT_EQ(shell::speedLevel, 4);
  EXPECT_EQ(ItemUnderCursor(), 1);
}

TEST_F(MainMenu, LeavesTheOptionsMenuOnEnterAtExitWithoutChangingAnything) {
  EXPECT_EQ(Run("100 tap UP\n+200 tap ENTER\n+300 tap ENTER\n+500 end\n"), 0);
  EXPECT_EQ(shell::scenario, 1);
  EXPECT_EQ(shell::saveHighscore, 0);
  EXPECT_EQ(shell::soundOn, 0);
  EXPECT_EQ(shell::showFps, 0);
  EXPECT_EQ(shell::speedLevel, 5);
  EXPECT_EQ(ItemUnderCursor(), 1);
}

TEST_F(MainMenu, EscLeavingTheOptionsMenuAndStillHeldEndsTheProgram) {
  // Esc is not waited out as Enter is: pressed at 600 it leaves the options, and the menu, finding
  // it still held, ends the program before 1000.
  EXPECT_EQ(Run("100 tap UP\n+200 tap ENTER\n+300 down ESC\n5000 end\n"), 0);
  EXPECT_LT(host::testing::NowMs(), 1000);
}

TEST_F(MainMenu, ChangesTheSpeedWithKeypadMinusAndPlusWhateverIsMarked) {
  struct Case {
    int16_t from;
    const char* keys;
    int16_t to;
  };
  // A higher number is slower, and the range is 4 to 6. With both keys down, 5 becomes 6 by minus
  // and plus is passed over, while 6 cannot go higher, so plus takes it to 5.
  const Case cases[] = {
      {5, "+300 tap KPMINUS\n", 6},
      {6, "+300 tap KPMINUS\n", 6},
      {4, "+300 tap KPPLUS\n", 4},
      {6, "+300 tap KPPLUS\n", 5},
      // Both at once: minus acts, and plus only where minus changed nothing.
      {6, "+300 down KPMINUS\n+0 down KPPLUS\n+100 up KPMINUS\n+0 up KPPLUS\n", 5},
      {5, "+300 down KPMINUS\n+0 down KPPLUS\n+100 up KPMINUS\n+0 up KPPLUS\n", 6},
      {4, "+300 down KPMINUS\n+0 down KPPLUS\n+100 up KPMINUS\n+0 up KPPLUS\n", 5},
      {5, "+300 tap UP\n+200 tap KPPLUS\n+200 tap ENTER\n", 4},
  };
  for (const Case& c : cases) {
    Start(std::string("100 tap UP\n+200 tap ENTER\n") + c.keys + "+500 end\n");
    // The starting speed has to be set between Start and the run, which is why Run is not used
    // here.
    shell::speedLevel = c.from;
    EXPECT_EQ(host::testing::RunGame([] { screens::MainMenu(); }), 0) << c.keys;
    EXPECT_EQ(shell::speedLevel, c.to) << c.from << " " << c.keys;
  }
}

// Hiding old values with "@" leaves the screen as if they were never drawn.
TEST_F(MainMenu, BlanksOldOptionValuesCompletely) {
  const std::string enter = "100 tap UP\n+200 tap ENTER\n";
  Run(enter + "+2000 end\n");
  const auto fresh = ShownColours();
  // Each script puts back the changed value and returns the mark to exit menu, so a pixel that
  // still differs from the fresh screen is left over from an old value.
  const char* changes[] = {
      "+300 tap UP\n+200 tap ENTER\n+200 tap ENTER\n+200 tap DOWN\n",  // remulac, city
      "+300 tap KPMINUS\n+200 tap KPPLUS\n",                           // slow, normal
      "+300 tap KPPLUS\n+200 tap KPMINUS\n",                           // turbo, normal
      "+300 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap ENTER\n+200 tap ENTER\n"
      "+200 tap DOWN\n+200 tap DOWN\n+200 tap DOWN\n",  // sound on, off
  };
  for (const char* change : changes) {
    Run(enter + change + "+500 end\n");
    EXPECT_EQ(ShownColours(), fresh) << change;
  }
}

// Pages are told apart by where their texts lie.
enum class Shown { kPage1, kPage2, kPage3, kOther };

class HelpScreen : public MainMenu {
 protected:
  // The menu is ruled out first, because its picture has ink in rows 140 to 149 too. After that
  // the two bands of rows decide: ink in neither is page 1, in both page 2, in the upper one alone
  // page 3.
  Shown Page() {
    const bool row20 = InkInRows(20, 29) > 0;
    const bool row140 = InkInRows(140, 149) > 0;
    if (ItemUnderCursor() != 0) return Shown::kOther;
    if (!row20 && !row140) return Shown::kPage1;
    if (row20 && row140) return Shown::kPage2;
    if (row20) return Shown::kPage3;
    return Shown::kOther;
  }
  static constexpr const char* kOpenHelp = "100 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap ENTER\n";
};

TEST_F(HelpScreen, TurnsItsThreePagesWithEnterOnlyThenRebuildsTheMenu) {
  struct Case {
    const char* what;
    std::string keys;
    Shown shown;
  };
  // The page turns when Enter is released, not when it is pressed, so a key held for two seconds
  // turns only one page.
  const Case cases[] = {
      {"page 1 after the fade", "+1500 tap ESC\n+200 tap SPACE\n+200 tap DOWN\n", Shown::kPage1},
      {"page 2", "+1500 tap ENTER\n", Shown::kPage2},
      {"a held Enter turns one page", "+1500 down ENTER\n+2000 up ENTER\n", Shown::kPage2},
      {"still page 1 while Enter is held", "+1500 down ENTER\n", Shown::kPage1},
      {"page 3", "+1500 tap ENTER\n+300 tap ENTER\n+300 tap ESC\n", Shown::kPage3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string(kOpenHelp) + c.keys + "+500 end\n"), 0) << c.what;
    EXPECT_EQ(Page(), c.shown) << c.what;
  }
  EXPECT_EQ(
      Run(std::string(kOpenHelp) + "+1500 tap ENTER\n+300 tap ENTER\n+300 tap ENTER\n+500 end\n"),
      0);
  EXPECT_EQ(ItemUnderCursor(), 1);
}

TEST_F(HelpScreen, FadesTheMenuToBlackBeforeTheFirstPage) {
  // Half-way through the fade the title still shows, its colours dimmed.
  Run(std::string(kOpenHelp) + "+450 end\n");
  // Pixel gives colour numbers, and the fade changes only the palette, so the disc is still found
  // on item 4.
  EXPECT_EQ(ItemUnderCursor(), 4);
  const uint8_t* dac = host::DacTable();
  EXPECT_GT(dac[kDisc * 3 + 0] + dac[kDisc * 3 + 1] + dac[kDisc * 3 + 2], 0);
  Run(std::string(kOpenHelp) + "+1200 end\n");
  EXPECT_EQ(Page(), Shown::kPage1);
  // The help pages are shown in the default palette.
  EXPECT_EQ(std::vector<uint8_t>(host::DacTable(), host::DacTable() + 768),
            std::vector<uint8_t>(host::DefaultPalette(), host::DefaultPalette() + 768));
}

// A fixture, not the screens::HighscoreTable type that holds names and scores.
class HighscoreTable : public MainMenu {
 protected:
  static constexpr const char* kOpenTable = "100 tap UP\n+200 tap UP\n+200 tap ENTER\n";
  bool TableShown() { return ItemUnderCursor() == 0 && InkInRows(75, 83) > 0; }
};

TEST_F(HighscoreTable, ShowsForFiveSecondsOrUntilAKey) {
  struct Case {
    const char* what;
    std::string keys;
    bool shown;
  };
  // The times 4900 and 5200 lie on either side of the five seconds, counted from the Enter that
  // opened the table. In the release case SPACE goes down together with that Enter and comes up 60
  // ms later, and the table is still there 1100 ms after that.
  const Case cases[] = {
      {"before the time-out", "+4900 end\n", true},
      {"after the time-out", "+5200 end\n", false},
      {"a key ends it at once", "+1000 tap SPACE\n+200 end\n", false},
      {"a release does not count", "+0 down SPACE\n+60 up SPACE\n+1100 end\n", true},
      // The key that ended the first table is still in the buffer.
      {"an old key does not end the next table",
       "+1000 tap SPACE\n+600 tap UP\n+200 tap UP\n+200 tap ENTER\n+1100 end\n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string(kOpenTable) + c.keys), 0) << c.what;
    EXPECT_EQ(TableShown(), c.shown) << c.what;
    if (!c.shown) {
      EXPECT_EQ(ItemUnderCursor(), 1) << c.what;
    }
  }
}

}  // namespace
