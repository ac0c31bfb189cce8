// A game played in a real X11 window with real key events, recorded, then
// replayed headless and in the window: each replay's trace is the one the
// window wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/run.h"

namespace {

namespace fs = std::filesystem;

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

TEST(ReplayWindow, ReplaysAGamePlayedWithRealKeysToTheWindowsOwnTrace) {
  for (const char* program : {"xvfb-run", "xdotool", "openbox"})
    if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  const fs::path dir = game_test::TempFolder("replay_window");
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  const fs::path tape = dir / "window.gwrec", trace = dir / "window.jsonl";
  // The game played with real keys (play_in_window.sh says how).
  const std::string command =
      "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
      "xvfb-run -a -s '-screen 0 1280x1024x24' sh '" GRIMBLE_REALTIME_DIR "/play_in_window.sh' '" +
      exe + "' '" + data + "' '" + tape.string() + "' '" + trace.string() + "' '" +
      (dir / "stderr.txt").string() + "' '" + (dir / "status.txt").string() + "'";
  ASSERT_EQ(Status(std::system(command.c_str())), 0);
  ASSERT_EQ(game_test::ReadText(dir / "status.txt"), "0\n")
      << game_test::ReadText(dir / "stderr.txt");
  game_test::GameRun window;
  window.trace = game_test::ReadText(trace);
  game_test::ParseTrace(window);
  ASSERT_FALSE(window.frames.empty()) << "no game was played";
  ASSERT_NE(game_test::FirstFrame(window, [](auto& f) { return f.Int("mineLocked") == -1; }),
            nullptr)
      << "the keys did not reach the game";

  const game_test::GameRun replay =
      game_test::RunScript(dir, "", data, "--replay '" + tape.string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.errors;
  EXPECT_EQ(replay.errors, "");
  EXPECT_TRUE(replay.trace == window.trace) << "the replay's trace differs from the window's";

  // Replayed in the window, in real time, it ends by itself where the
  // recording does, and writes the same trace again.
  const fs::path again = dir / "again.jsonl";
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Status(std::system(("SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                                "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 "
                                "1280x1024x24' '" +
                                exe + "' --data '" + data + "' --scale 1 --replay '" +
                                tape.string() + "' --trace '" + again.string() + "'")
                                   .c_str())),
            0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GE(seconds, window.frames.back().T() / 1000) << "the replay keeps the recorded pace";
  EXPECT_TRUE(game_test::ReadText(again) == window.trace) << "the window replay's trace differs";
}

}  // namespace
