// Two games that end at the same moment both keep their scores: each read
// the same table, and each write inserts its row into what is on disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/run.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "screens/highscore_file.h"

namespace {

namespace fs = std::filesystem;
using screens::HighscoreTable;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process: reads the table, says so on `ready`, waits for a byte on
// `go`, then saves its row the way the name entry does.
pid_t StartGame(const fs::path& dir, const std::string& name, int16_t score, int ready, int go) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  host::testing::MachineSetup setup;
  setup.dataDir = dir.string();
  if (!host::testing::StartMachine(setup).empty()) _exit(3);
  HighscoreTable tableRead;
  if (host::testing::RunGame([&] { tableRead = screens::ReadHighscoreFile(); }) != -1) _exit(4);
  char byte = 1;
  if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1) _exit(5);
  const int status = host::testing::RunGame(
      [&] { screens::WriteHighscoreFileWithNewRow(tableRead, name, score); });
  _exit(status == -1 ? 0 : 6);
}

TEST(RobustHighscore, TwoGamesSavingAtOnceKeepBothScores) {
  const fs::path dir = game_test::TempFolder("highscore_race");
  HighscoreTable expected = {{{"P", 0}, {"Q", 0}, {"R", 0}, {"S", 0}}};
  {
    const auto bytes = screens::EncodeHighscoreFile(expected);
    std::ofstream(dir / "HIGHSCOR.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  for (int round = 0; round < 100; ++round) {
    // Both scores beat every row so far, so both belong at the top.
    const int16_t low = static_cast<int16_t>(10 + 2 * round), high = low + 1;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t a = StartGame(dir, "LOW" + std::to_string(round), low, ready[1], go[0]);
    const pid_t b = StartGame(dir, "HIGH" + std::to_string(round), high, ready[1], go[0]);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    char bytes[2];
    ASSERT_EQ(read(ready[0], bytes, 1), 1);
    ASSERT_EQ(read(ready[0], bytes + 1, 1), 1);
    ASSERT_EQ(write(go[1], "gg", 2), 2);  // both have read the same table
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    for (const pid_t child : {a, b}) {
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    expected = {{{"HIGH" + std::to_string(round), high},
                 {"LOW" + std::to_string(round), low},
                 expected[0],
                 expected[1]}};
    ASSERT_EQ(ReadFile(dir / "HIGHSCOR.dat"), screens::EncodeHighscoreFile(expected))
        << "round " << round;
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"HIGHSCOR.dat"}) << "no lock or temporary file";
  fs::remove_all(dir);
}

}  // namespace
