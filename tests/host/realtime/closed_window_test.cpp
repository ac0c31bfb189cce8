// The window destroyed by another program, as `xdotool windowclose` does:
// the game ends as when the window is closed, with status 0 and nothing
// said, not with Xlib's "BadWindow" and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/run.h"

namespace {

namespace fs = std::filesystem;

// Writes a shell script that starts a window manager and the game, waits for the game's window by
// its name and has xdotool destroy it, then runs the script under a virtual X server. The script
// leaves the game's exit status and its stderr in files, which the test reads back.
TEST(ClosedWindow, DestroyedFromOutsideEndsWithStatusZero) {
  for (const char* program : {"xvfb-run", "xdotool", "openbox"})
    if (std::system(("command -v " + std::string(program) + " > /dev/null").c_str()) != 0)
      GTEST_SKIP() << program << " is not installed";
  const fs::path dir = game_test::TempFolder("closed_window");
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The echo of $? must follow the wait directly, as a command in between would replace the
  // status.
  game_test::WriteText(
      dir / "run.sh",
      "openbox > /dev/null 2>&1 &\nwm=$!\nsleep 1\n"
      "HOME='" + dir.string() + "' XDG_CONFIG_HOME='" + dir.string() + "/config' '" + exe +
          "' --data '" + data + "' 2> '" + (dir / "stderr.txt").string() +
          "' &\ngame=$!\n"
          "(sleep 30; kill -TERM $game) > /dev/null 2>&1 &\n"
          "win=$(timeout 20 xdotool search --sync --name Grimblewheel | head -n 1)\n"
          "sleep 1\nxdotool windowclose \"$win\"\n"
          "wait $game\necho $? > '" + (dir / "status.txt").string() + "'\nkill $wm\n");
  const std::string command =
      "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
      "xvfb-run -a -s '-screen 0 1024x768x24' sh '" + (dir / "run.sh").string() + "'";
  const int raw = std::system(command.c_str());
  // The shell returns the status of its last command, the kill; how the game ended stands only in
  // status.txt.
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_EQ(game_test::ReadText(dir / "status.txt"), "0\n");
  EXPECT_EQ(game_test::ReadText(dir / "stderr.txt"), "");
}

}  // namespace
