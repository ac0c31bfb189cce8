// A handheld's 640 x 480 screen in a real X11 window under a window
// manager: the game fills it unless told to open a window. The window
// manager is waited for: a window mapped before it runs cannot be made
// fullscreen by it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/run.h"

namespace {

namespace fs = std::filesystem;

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The size of the game's window on a 640 x 480 screen once the window
// manager has settled it, as xdotool reads it ("640x480").
std::string WindowSize(const fs::path& dir, const std::string& options) {
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  game_test::WriteText(dir / "script.txt", "4000 end\n");
  const std::string command =
      "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
      "xvfb-run -a -s '-screen 0 640x480x24' sh '" GRIMBLE_REALTIME_DIR "/window_size.sh' '" +
      exe + "' '" + data + "' '" + (dir / "script.txt").string() + "' '" + dir.string() + "' '" +
      (dir / "stderr.txt").string() + "' '" + (dir / "size.txt").string() + "' " + options;
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << game_test::ReadText(dir / "stderr.txt");
  std::string size = game_test::ReadText(dir / "size.txt");
  while (!size.empty() && size.back() == '\n') size.pop_back();
  return size;
}

TEST(SmallScreen, IsFilledUnlessAWindowIsAskedFor) {
  for (const char* program : {"xvfb-run", "xdotool", "openbox"})
    if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  const fs::path dir = game_test::TempFolder("small_screen");
  EXPECT_EQ(WindowSize(dir, ""), "640x480");
  EXPECT_EQ(WindowSize(dir, "--windowed"), "320x240");
  EXPECT_EQ(WindowSize(dir, "--scale 1"), "320x240");
}

}  // namespace
