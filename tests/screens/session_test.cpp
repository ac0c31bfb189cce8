// Whole sessions of the program, driven headless by the scripts in
// tests/scripts, checked by their shots, trace and the highscore file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "game/run.h"
#include "png_pixels.h"
#include "screens/highscore_file.h"
#include "screens/test_support.h"

namespace {

namespace fs = std::filesystem;
using screens::HighscoreTable;
using screens_test::ReadFileBytes;
using screens_test::WriteFileBytes;

// A shot read back as red, green, blue per pixel.
struct Shot {
  std::vector<uint8_t> rgb;
  bool ok = false;
  uint32_t At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * 320 + x) * 3;
    return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
  int InkInRows(int y0, int y1, int x0 = 0, int x1 = 319) const {
    int ink = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ink += At(x, y) != 0;
    return ink;
  }
};

Shot ReadShot(const fs::path& path) {
  test_png::Pixels p = test_png::ReadRgb(path);
  Shot shot;
  if (!p.ok || p.width != 320 || p.height != 200) return shot;
  shot.rgb = std::move(p.rgb);
  shot.ok = true;
  return shot;
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = game_test::TempFolder(std::string("screens_") + info->name());
    data_ = game_test::CopyOfData(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  game_test::Run Play(const std::string& scriptName) {
    return game_test::RunScript(dir_, game_test::ScriptFile(scriptName), data_);
  }
  Shot ShotOf(const std::string& name) {
    Shot shot = ReadShot(dir_ / name);
    EXPECT_TRUE(shot.ok) << name;
    if (!shot.ok) shot.rgb.assign(320 * 200 * 3, 0);
    return shot;
  }
  fs::path dir_, data_;
};

constexpr int kCursorX = 17;
constexpr int kRows[] = {170, 161, 152, 143, 134};  // Quit .. Play

// The item whose row shows the cursor's colour, 0 if none or several.
int CursorItem(const Shot& shot, uint32_t disc) {
  int item = 0;
  for (int i = 0; i < 5; ++i) {
    if (shot.At(kCursorX, kRows[i]) != disc) continue;
    if (item) return 0;
    item = i + 1;
  }
  return item;
}

TEST_F(Session, VisitsTheMenuOptionsHelpAndTableAndEndsOnEsc) {
  const game_test::Run run = Play("screens_tour.txt");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.frames.empty());  // no game was played
  const Shot first = ShotOf("menu_quit.png");
  const uint32_t disc = first.At(kCursorX, 170);
  const uint32_t surround = first.At(kCursorX, 161);
  ASSERT_NE(disc, surround);
  EXPECT_EQ(CursorItem(first, disc), 1);
  EXPECT_EQ(CursorItem(ShotOf("menu_still_quit.png"), disc), 1);
  EXPECT_EQ(CursorItem(ShotOf("menu_play.png"), disc), 5);
  EXPECT_EQ(ShotOf("menu_play.png").At(kCursorX, 170), surround);

  // The values column changes, the labels do not.
  const Shot options = ShotOf("options.png");
  const Shot changed = ShotOf("options_changed.png");
  EXPECT_GT(options.InkInRows(40, 48), 0);  // "OPTIONS MENU"
  EXPECT_EQ(CursorItem(options, disc), 0);
  EXPECT_GT(changed.InkInRows(90, 98, 220, 319), options.InkInRows(90, 98, 220, 319));  // remulac
  EXPECT_EQ(changed.InkInRows(60, 118, 120, 215), options.InkInRows(60, 118, 120, 215));
  EXPECT_EQ(CursorItem(ShotOf("menu_back.png"), disc), 1);

  // Pages told apart by their text rows; Esc did not leave page 1.
  const Shot help1 = ShotOf("help1.png"), help2 = ShotOf("help2.png"), help3 = ShotOf("help3.png");
  EXPECT_EQ(help1.InkInRows(20, 29), 0);
  EXPECT_GT(help1.InkInRows(30, 38), 0);
  EXPECT_GT(help1.InkInRows(100, 119, 10, 39), 0);  // the hero beside "This is you"
  EXPECT_GT(help2.InkInRows(140, 148), 0);
  EXPECT_GT(help3.InkInRows(20, 28), 0);
  EXPECT_EQ(help3.InkInRows(140, 149), 0);
  EXPECT_EQ(CursorItem(ShotOf("menu_after_help.png"), disc), 1);

  const Shot table = ShotOf("table.png");
  EXPECT_GT(table.InkInRows(75, 83), 0);             // "HIGHSCORE"
  EXPECT_GT(table.InkInRows(92, 130, 110, 178), 0);  // the names
  EXPECT_GT(table.InkInRows(92, 130, 179, 230), 0);  // the scores
  EXPECT_EQ(CursorItem(ShotOf("menu_after_table.png"), disc), 1);
  ASSERT_TRUE(run.sawExit);
  EXPECT_EQ(run.exitInTrace, 0);
}

// One game with "save highscore" on that reaches the table, then another
// that does not.
TEST_F(Session, SavesTheNameAfterAGameAndLeavesTheFileAloneAfterALowerOne) {
  const HighscoreTable start = {{{"Anna", 50}, {"Bob", 40}, {"Cat", 30}, {"Dan", 0}}};
  const fs::path file = data_ / "HIGHSCOR.dat";
  WriteFileBytes(file, screens::EncodeHighscoreFile(start));

  const game_test::Run first = Play("screens_highscore_game.txt");
  EXPECT_EQ(first.status, 0) << first.errors;
  ASSERT_FALSE(first.frames.empty());
  const game_test::Frame* over = game_test::FirstFrame(
      first, [](const game_test::Frame& f) { return f.Int("gameOverCount") == 10; });
  ASSERT_NE(over, nullptr) << "the game never ended";
  ASSERT_LT(over->T(), 50000) << "the game over screen came after the script's Enter";
  const int kills = first.frames.back().Int("kills");
  ASSERT_GE(kills, 1) << "the first game needs a kill to beat the lowest row";
  ASSERT_LE(kills, 30);
  const HighscoreTable expected = {
      {{"Anna", 50}, {"Bob", 40}, {"Cat", 30}, {"Zed", static_cast<int16_t>(kills)}}};
  EXPECT_EQ(ReadFileBytes(file), screens::EncodeHighscoreFile(expected));
  EXPECT_GT(ShotOf("name_entry.png").InkInRows(50, 78), 0);
  const Shot table = ShotOf("table.png");
  EXPECT_GT(table.InkInRows(122, 130, 110, 178), 0);  // row 4 holds a name now
  const Shot menu = ShotOf("menu_after.png");
  EXPECT_NE(menu.At(kCursorX, 170), menu.At(kCursorX, 161));

  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, past);
  const game_test::Run second = Play("screens_quick_quit.txt");
  EXPECT_EQ(second.status, 0) << second.errors;
  ASSERT_FALSE(second.frames.empty());
  EXPECT_EQ(second.frames.back().Int("kills"), 0);
  EXPECT_EQ(ReadFileBytes(file), screens::EncodeHighscoreFile(expected));
  EXPECT_EQ(fs::last_write_time(file), past);
  // No table in between: the menu was back at once.
  const Shot back = ShotOf("menu_after.png");
  EXPECT_EQ(back.At(kCursorX, 170), menu.At(kCursorX, 170));
  EXPECT_EQ(back.At(kCursorX, 161), menu.At(kCursorX, 161));
}

}  // namespace
