// The highscore file: read, and written back when it was read.
#include <cstdint>

#include "fuzz_support.h"
#include "screens/highscore_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  fuzz::PutDataFile("HIGHSCOR.dat", data, size);
  fuzz::RunGuarded([] {
    screens::WriteHighscoreFile(screens::ReadHighscoreFile());
    screens::ReadHighscoreFile();
  });
  return 0;
}
