// --games FILE: one JSON line per game played, for a program that wants the
// outcome of a run (the world table's verifier) without the whole trace.
// A game is the frame steps between two mode sets: the game starts with
// one, and every screen outside a game (menu, table, help) sets the mode
// again before it draws. Each line carries a digest of the game's play up
// to its last kill, so that a copy of a recording cut, re-blocked or
// re-timed names the same game as the original.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/machine/sha256.h"

namespace host {

class GameSummary {
 public:
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Calls `told` for each game that reached the game over screen, as the
  // mode is set after it, with the game's number in the session (from 1,
  // counting every game, as the file does) and its score: the page offers
  // that game to the world table. With or without a file.
  void OnGameOver(void (*told)(int game, int64_t score)) { told_ = told; }
  // The trace's fields are wanted for the file or the call.
  bool Listening() const { return file_ != nullptr || told_ != nullptr; }
  // A frame step's trace fields ("key":value,...).
  void Frame(std::string_view fields);
  // The screen mode was set: the game before, if any, is over.
  void ModeSet();
  // The program ends: the last game, if any, is written, and the file
  // closed. Empty, or why a line could not be written.
  std::string Close();

 private:
  std::FILE* file_ = nullptr;
  void (*told_)(int game, int64_t score) = nullptr;
  bool inGame_ = false;
  int games_ = 0;
  int64_t scenario_ = 0, score_ = 0, frames_ = 0;
  bool over_ = false;
  std::vector<int64_t> speeds_;  // in the order first used; the first is the start
  // The play so far, and as it stood after the frame of the last kill.
  Sha256 play_, playAtLastKill_;
};

inline GameSummary gameSummary;

// The items of a trace's fields that are the game's play (where everything
// is, what it does, the kills), none of the clocks and counters that change
// when the same play is timed another way; as bytes to digest: for each item
// its place in the list, how many numbers it holds, and the numbers (zigzag
// varints), which is far less to digest than the text.
std::string PlayFields(std::string_view fields);

// The integer after "key": in a trace's fields; `fallback` when absent.
int64_t TraceField(std::string_view fields, std::string_view key, int64_t fallback);

}  // namespace host
