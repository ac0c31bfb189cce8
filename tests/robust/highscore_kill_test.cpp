// The highscore table survives the program being killed while it rewrites
// the file: afterwards the file holds the old table or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "game/run.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "screens/highscore_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RobustHighscore, FileIsOldOrNewWholeAfterAKillAtAnyMoment) {
  const fs::path dir = game_test::TempFolder("highscore_kill");
  // Two tables of different lengths, so that a cut-off or mixed file shows.
  screens::HighscoreTable older{{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}};
  screens::HighscoreTable newer{{{"ZEPHYRINE", 31000}, {"", -3}, {"Q Q", 12}, {"LONGNAME10", 1}}};
  const std::vector<uint8_t> a = screens::EncodeHighscoreFile(older);
  const std::vector<uint8_t> b = screens::EncodeHighscoreFile(newer);
  {
    // The block's end closes the stream, so the old table is in the file before the first fork.
    std::ofstream out(dir / "HIGHSCOR.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size()));
  }

  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      host::testing::MachineSetup setup;
      setup.dataDir = dir.string();
      if (!host::testing::StartMachine(setup).empty()) _exit(3);
      // Even passes write b and odd ones a, starting with b. The loop has no end of its own: only
      // the kill or a failed write stops the child.
      for (int i = 0;; ++i) {
        if (!host::WriteSavedFile("HIGHSCOR.dat", i % 2 ? a : b).empty()) _exit(4);
      }
    }
    // The delay of 0 to 3 ms counts from the fork, so a kill may come before the first write. The
    // file then still holds what the round before left, which must also be a whole table.
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first means no writer is left when the file is read.
    waitpid(child, &status, 0);
    // The status printed is the raw wait status: on Linux, _exit(3) shows as 768, _exit(4) as
    // 1024.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    const std::vector<uint8_t> now = ReadFile(dir / "HIGHSCOR.dat");
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  // A failed ASSERT returns earlier, which leaves the folder for inspection.
  fs::remove_all(dir);
}

}  // namespace
