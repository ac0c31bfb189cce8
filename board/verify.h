// A run verified: the game's own headless replay of the recording in a
// sandboxed child with limits (sandbox.h), which says what each game scored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/sandbox.h"
#include "board/store.h"

namespace board {

struct Verifier {
  std::string game;     // the grimblewheel program
  std::string data;     // its data folder
  std::string workDir;  // an existing folder, where each replay mounts its own root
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

// True if a replay here can be given the whole sandbox (the board refuses
// to verify otherwise). `why` says what failed.
bool CanIsolate(std::string& why);

}  // namespace board
