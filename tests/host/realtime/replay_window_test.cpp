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
  // Keys are held for a tenth of a second, as a person taps them: Play,
  // drive away from the hero, a mine, the quit question answered N and,
  // after a turn, Y; then the window is closed. A watchdog closes it after
  // a minute should anything hang.
  game_test::WriteText(
      dir / "play.sh",
      "openbox > /dev/null 2>&1 &\nwm=$!\n"
      "'" +
          exe + "' --data '" + data + "' --scale 1 --record '" + tape.string() + "' --trace '" +
          trace.string() + "' 2> '" + (dir / "stderr.txt").string() +
          "' &\n"
          "game=$!\n"
          "(sleep 60; kill -TERM $game) > /dev/null 2>&1 &\nwatchdog=$!\n"
          "win=$(timeout 20 xdotool search --sync --name Grimblewheel | head -n 1)\n"
          "xdotool windowactivate --sync \"$win\" > /dev/null 2>&1 || xdotool windowfocus "
          "\"$win\"\n"
          "sleep 1\n"
          "tap() { xdotool keydown \"$1\"; sleep 0.1; xdotool keyup \"$1\"; sleep \"${2:-0.3}\"; "
          "}\n"
          "hold() { xdotool keydown \"$1\"; sleep \"$2\"; xdotool keyup \"$1\"; sleep 0.2; }\n"
          "tap Up; tap Up; tap Up; tap Up; tap Return 1.5\n"
          "hold Up 0.8; tap period 0.8\n"
          "tap Escape 0.6; tap n 0.8\n"
          "hold Right 0.2; hold Up 0.4\n"
          "tap Escape 0.6; tap y 1.5\n"
          "kill -TERM $game\n"
          "wait $game\necho $? > '" +
          (dir / "status.txt").string() + "'\nkill $watchdog $wm\n");
  const std::string command =
      "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
      "xvfb-run -a -s '-screen 0 1280x1024x24' sh '" +
      (dir / "play.sh").string() + "'";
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
