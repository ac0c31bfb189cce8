// A run verified: the game's own headless replay of the recording in a
// child process with limits, which says what each game scored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/store.h"

namespace board {

struct Limits {
  int cpuSeconds = 30;              // RLIMIT_CPU
  int64_t memoryBytes = 256 << 20;  // address space, or resident size under the sanitizers
  int64_t wallMs = 60000;           // killed past this
  int64_t fileBytes = 1 << 20;      // RLIMIT_FSIZE: what the replay may write
  int files = 32;                   // RLIMIT_NOFILE
};

struct Verifier {
  std::string game;     // the grimblewheel program
  std::string data;     // its data folder
  std::string workDir;  // where the private folders go
  Limits limits;
};

// Replays the recording and reads its games. Never throws for anything
// the recording does; the outcome says why a run is refused.
Outcome Verify(const Verifier& verifier, const std::vector<uint8_t>& recording);

// The outcome for a run that names one game (`chosen`, 1-based; 0 for
// none): refused unless that game reached the game over screen.
Outcome Choose(Outcome outcome, int chosen);

// The lines of --games as games; false if one does not read.
bool ParseGames(const std::string& text, std::vector<Game>& games);

// The replay's refusal without the program's and file's name in front.
std::string ReasonFromErrors(const std::string& errors);

// True if a child here can be cut off from the network (the board refuses
// to verify otherwise). `why` says what failed.
bool CanIsolate(std::string& why);

}  // namespace board
