// The settings file survives the game being killed while it rewrites it:
// afterwards the file holds the old settings or the new ones, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "game/run.h"
#include "host/desktop/settings.h"

namespace {

namespace fs = std::filesystem;

TEST(RobustSettings, FileIsOldOrNewWholeAfterAKillAtAnyMoment) {
  const fs::path dir = game_test::TempFolder("settings_kill");
  const fs::path file = dir / "grimblewheel.ini";
  // Two files of different lengths, so that a cut-off or mixed file shows.
  host::Settings first, second;
  second.scale = 3;
  second.volume = 40;
  const std::vector<std::string> kept(200, "a line the game did not understand"), none;
  const std::string a = host::SettingsText(first, none);
  const std::string b = host::SettingsText(second, kept);
  ASSERT_EQ(host::SaveSettings(file, first), "");

  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> delayUs(0, 2000);
  for (int round = 0; round < 100; ++round) {
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(said[0]);
      for (int i = 0;; ++i) {
        const bool old = i % 2 == 1;
        if (!host::SaveSettings(file, old ? first : second, old ? none : kept).empty()) _exit(4);
        // The kill comes while the file is rewritten again and again.
        if (i == 0 && write(said[1], "w", 1) != 1) _exit(5);
      }
    }
    close(said[1]);
    char byte = 0;
    ASSERT_EQ(read(said[0], &byte, 1), 1) << "the writer never wrote";
    close(said[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    const std::string now = game_test::ReadText(file);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace
