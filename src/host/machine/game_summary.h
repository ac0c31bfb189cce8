// --games FILE: one JSON line per game played, for a program that wants the
// outcome of a run (the world table's verifier) without the whole trace.
// The game tells when a game reaches the game over screen (host::GameOver)
// and when it is left (host::GameEnded), with its scenario and score; a
// game the run ends in is written at the end, over if the game said so. Each line carries a digest
// of the game's play up to its last kill, taken from the frames' trace fields, so that a copy of a
// recording cut, re-blocked or re-timed names the same game as the original.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/machine/sha256.h"

namespace host {

class GameSummary {
 public:
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Calls `told` for each game that reached the game over screen, as the
  // game tells its end, with the game's number in the session (from 1,
  // counting every game, as the file does) and its score: the page offers
  // that game to the world table. With or without a file.
  void OnGameOver(void (*told)(int game, int64_t score)) { told_ = told; }
  // Calls `started` as each game begins, with its number: the page asks
  // the board for a session token then.
  void OnGameStart(void (*started)(int game)) { started_ = started; }
  // Where the run time comes from (the host's, which stands still while
  // the page is hidden), for a game's played time.
  void Clock(int64_t (*runNs)()) { runNs_ = runNs; }
  // A note of the recording being replayed: a board's session token for
  // the game under way, or for the next one if none is. A game that has
  // one gets it in its line with its played time ("token", "played_ms").
  void Token(std::string_view text);
  // The trace's fields are wanted for the file or the call.
  bool Listening() const { return file_ != nullptr || told_ != nullptr; }
  // A frame step's trace fields ("key":value,...).
  void Frame(std::string_view fields);
  // The game told that a game reached the game over screen, or was left.
  void Over(const GameOutcome& game);
  void Ended(const GameOutcome& game);
  // The program ends: the last game, if any, is written, and the file
  // closed. Empty, or why a line could not be written.
  std::string Close();

 private:
  std::FILE* file_ = nullptr;
  void (*told_)(int game, int64_t score) = nullptr;
  void (*started_)(int game) = nullptr;
  int64_t (*runNs_)() = nullptr;
  int64_t RunNs() const { return runNs_ ? runNs_() : 0; }
  std::string token_, nextToken_;  // the game's, and the next one's
  int64_t startNs_ = 0, lastNs_ = 0;  // the run time at its first and last frame
  std::optional<int64_t> overNs_;     // and as it reached the game over screen
  void Write(int64_t scenario, int64_t score, bool over);

  bool inGame_ = false;
  int games_ = 0;
  // A game's frames so far: its scenario and kills, for the line of a game
  // the run ends in and for the digest, which stops at the last kill.
  int64_t scenario_ = 0, kills_ = 0, frames_ = 0;
  std::optional<GameOutcome> over_;  // as the game told its game over
  std::vector<int64_t> speeds_;      // in the order first used; the first is the start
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
