// Rewrites HIGHSCOR.dat in the folder given, alternating between two
// tables, until it is killed: save_kill_test's writer.
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/testing/testing.h"
#include "screens/highscore_file.h"

// Each failure returns its own code, 2 to 4, which save_kill_test can tell from the 9 it passes to
// TerminateProcess.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: grimble_save_writer FOLDER\n");
    return 2;
  }
  host::testing::MachineSetup setup;
  setup.dataDir = argv[1];
  if (!host::testing::StartMachine(setup).empty()) return 3;
  const std::vector<uint8_t> tables[2] = {
      screens::EncodeHighscoreFile({{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}}),
      screens::EncodeHighscoreFile(
          {{{"ZEPHYRINE", 31000}, {"", -3}, {"Q Q", 12}, {"LONGNAME10", 1}}})};
  for (int i = 0;; ++i) {
    if (!host::WriteSavedFile("HIGHSCOR.dat", tables[i % 2]).empty()) return 4;
    // Told once, after the first table is written. The test blocks on this pipe, where output is
    // buffered, so without the flush the word would not arrive.
    if (i == 0) {
      std::puts("writing");
      std::fflush(stdout);
    }
  }
}
