// The board's clock: a game the page played on it claims a session token
// the board issued, and may not have been played for longer than the time
// between that token's issue and the run's arrival.
#pragma once

#include <cstdint>
#include <string>

#include "board/store.h"

namespace board {

struct ClockRules {
  // A token older than this is of no game: long enough for any honest
  // game, short enough that few recordings can be prepared while it waits.
  int64_t tokenLifeMs = int64_t{3} * 3600 * 1000;
  // What a game's played time may exceed the board's wall time by: the
  // page asks for its token as the game starts, and the token comes a
  // round trip later; the player's clock runs a little apart from ours.
  int64_t toleranceMs = 5000;
};

// The stores' tables of the clock (the same SQL for SQLite and
// PostgreSQL): the session tokens the boards issued, the games played on
// the clock, and the players' marks.
inline constexpr const char* kClockTables = R"(
CREATE TABLE sessions (
  token TEXT PRIMARY KEY,
  issued BIGINT NOT NULL,
  spent_by TEXT NOT NULL DEFAULT '');
CREATE INDEX sessions_issued ON sessions(issued);
CREATE TABLE clocked_games (
  run_id TEXT NOT NULL,
  game INTEGER NOT NULL,
  PRIMARY KEY (run_id, game));
CREATE TABLE run_marks (
  run_id TEXT PRIMARY KEY,
  mark TEXT NOT NULL);
CREATE INDEX run_marks_mark ON run_marks(mark);
)";

// A new session token: 32 random hexadecimal digits.
std::string NewToken();

// Checks each listed game of a verified outcome that claims a token, and
// spends the token for `runId`: the game is marked clocked, or the run
// refused (`token already used`, `token unknown or expired`, `played
// slower than real time`). `arrivedMs`: when the run was submitted.
Outcome CheckClock(Store& store, const ClockRules& rules, const std::string& runId, int chosen,
                   int64_t arrivedMs, Outcome outcome);

}  // namespace board
