// Closing the window ends the program quietly on every screen: status 0, no
// sanitizer report, and the highscore table as it was.
#include <gtest/gtest.h>

#include "robust/run.h"

namespace {

namespace fs = std::filesystem;
using game_test::GameRun;

// A table that a game without kills still beats, so that the name entry
// comes after every game with "save highscore" on.
const char kTable[] = "Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n";

const char kPlay[] =
    "100  tap UP\n"
    "+150 tap UP\n"
    "+150 tap UP\n"
    "+150 tap UP\n"
    "+150 tap ENTER\n";

const char kSaveHighscoreThenPlay[] =
    "100  tap UP          # Options\n"
    "+300 tap ENTER\n"
    "+400 tap UP          # save highscore\n"
    "+200 tap UP\n"
    "+200 tap ENTER       # no -> yes\n"
    "+200 tap DOWN\n"
    "+200 tap DOWN\n"
    "+200 tap ENTER       # exit menu\n"
    "+500 tap UP          # Play\n"
    "+200 tap UP\n"
    "+200 tap UP\n"
    "+200 tap UP\n"
    "+200 tap ENTER\n";

enum class Frames { kNone, kUntilClose, kFrozen, kGameOver };

struct Case {
  const char* screen;
  std::string script;  // gets there and takes before.png; the close follows 50 ms later
  Frames frames;       // what the trace shows of the game at the close
};

const Case kCases[] = {
    {"Menu", "500 shot before.png\n", Frames::kNone},
    {"Options", "100 tap UP\n+200 tap ENTER\n+500 shot before.png\n", Frames::kNone},
    {"Help", "100 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap ENTER\n+1500 shot before.png\n",
     Frames::kNone},
    {"Highscores", "100 tap UP\n+150 tap UP\n+150 tap ENTER\n+1500 shot before.png\n",
     Frames::kNone},
    // Half a name typed; the table is written only after the name.
    {"NameEntry",
     std::string(kSaveHighscoreThenPlay) + "50000 tap ENTER     # leaves the game over screen\n"
                                           "+1000 type Rob\n"
                                           "+500 shot before.png\n",
     Frames::kGameOver},
    // The up arrow still held.
    {"Play", std::string(kPlay) + "+300 down UP\n+2000 shot before.png\n", Frames::kUntilClose},
    {"QuitQuestion", std::string(kPlay) + "+1000 tap ESC\n+500 shot before.png\n", Frames::kFrozen},
    {"GameOver", std::string(kPlay) + "45000 shot before.png\n", Frames::kGameOver},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.screen; }

// The time of the script's last line.
double LastLineMs(const std::string& script) {
  double t = 0;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    t = line[0] == '+' ? t + std::stod(line.substr(1)) : std::stod(line);
  }
  return t;
}

class RobustClose : public ::testing::TestWithParam<Case> {};

TEST_P(RobustClose, EndsWithStatusZeroAndTheTableIntact) {
  const Case& c = GetParam();
  const fs::path dir = game_test::TempFolder(std::string("robust_close_") + c.screen);
  const fs::path data = game_test::CopyOfData(dir);
  game_test::WriteText(data / "HIGHSCOR.dat", kTable);
  const std::string script = c.script + "+50 close\n";
  const double closeMs = LastLineMs(script);

  GameRun trace;
  const robust_test::ChildRun run = robust_test::RunHeadless(dir, script, data, trace);
  ASSERT_FALSE(run.timedOut) << "the program hung";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(robust_test::HasSanitizerReport(run.errors));
  EXPECT_EQ(trace.exitInTrace, 0);
  // The close ended it, not the screen or the end of the script.
  EXPECT_NEAR(robust_test::ExitTime(trace.trace), closeMs, 2.0);
  EXPECT_EQ(game_test::ReadText(data / "HIGHSCOR.dat"), kTable);
  ASSERT_TRUE(fs::exists(dir / "before.png")) << "the screen was never reached";
  if (c.frames != Frames::kNone) {
    ASSERT_FALSE(trace.frames.empty());
  }

  // The trace shows the game where each case expects it.
  switch (c.frames) {
    case Frames::kNone:
      EXPECT_TRUE(trace.frames.empty());
      break;
    case Frames::kUntilClose:
      EXPECT_GT(trace.frames.back().T(), closeMs - 150);
      EXPECT_NE(trace.frames.back().Int("carVelY"), 0) << "the car moves";
      break;
    case Frames::kFrozen:
      EXPECT_LT(trace.frames.back().T(), closeMs - 400) << "no frames while asking";
      EXPECT_EQ(trace.frames.back().Int("heroAlive"), -1);
      break;
    case Frames::kGameOver:
      EXPECT_EQ(trace.frames.back().Int("gameOverCount"), 10);
      break;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.screen; }

INSTANTIATE_TEST_SUITE_P(EveryScreen, RobustClose, ::testing::ValuesIn(kCases), CaseName);

// The same in a real window under Xvfb: the script closes the window during
// a game. Leak checking is off here: the system's D-Bus and X11 libraries
// keep memory that they never free.
TEST(RobustCloseWindow, ClosingTheWindowDuringAGameEndsWithStatusZero) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path dir = game_test::TempFolder("robust_close_window");
  const fs::path data = game_test::CopyOfData(dir);
  game_test::WriteText(data / "HIGHSCOR.dat", kTable);
  game_test::WriteText(dir / "script.txt",
                       std::string(kPlay) + "+300 down UP\n+1500 tap PERIOD\n+500 close\n");
  const std::string command =
      "cd '" + dir.string() +
      "' && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a "
      "-s '-screen 0 1280x1024x24' '" +
      GRIMBLE_EXE + "' --data '" + data.string() + "' --script '" + (dir / "script.txt").string() +
      "' 2> '" + (dir / "stderr.txt").string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string errors = game_test::ReadText(dir / "stderr.txt");
  EXPECT_FALSE(robust_test::HasSanitizerReport(errors)) << errors;
  EXPECT_EQ(game_test::ReadText(data / "HIGHSCOR.dat"), kTable);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
