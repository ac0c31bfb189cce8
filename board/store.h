// Where the board keeps its runs: SQLite in a file for one machine, or a
// PostgreSQL server that any number of board processes share, as store
// and as queue. Every statement is prepared; nothing a client sends is
// ever part of SQL text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// One game the replay played, as the headless --games line gives it.
struct Game {
  int scenario = 0;
  int score = 0;
  int speed = 0;
  std::vector<int> speeds;
  bool over = false;
  int frames = 0;
  // A hexadecimal digest of the game's play, from its start up to and
  // including the frame of its last kill: the same game cut from two
  // recordings has the same one. Empty when unknown.
  std::string play;
  // Set when the table lists this very game under another run (the first
  // verified with it): that run's id. Only the store sets it.
  std::string listedBy;
};

struct Run {
  std::string id, name;
  int game = 0;        // the one game sent to the table (1-based); 0 for every finished one
  std::string status;  // "pending", "verified", "refused"
  std::string reason;  // when refused
  std::vector<Game> games;
  int64_t submittedMs = 0;
  int64_t verifiedMs = 0;  // 0 until verified or refused
};

struct TableEntry {
  std::string id, name;
  int game = 0;  // 1-based, within the run
  int score = 0, scenario = 0, speed = 0;
  int64_t verifiedMs = 0;
};

// A run a worker has claimed.
struct Job {
  std::string id;
  std::vector<uint8_t> recording;
  int game = 0;  // as Run::game
};

struct Outcome {
  bool verified = false;
  std::string reason;
  std::vector<Game> games;
};

struct Submission {
  enum class Result { kAdded, kKnown, kQueueFull };
  Result result = Result::kAdded;
  std::string id;  // the new run's, or the first one's with the same recording
};

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The claims of one worker: a worker keeps its own connection, so that a
// claim can hold a row lock for as long as the verification takes.
class Claimer {
 public:
  virtual ~Claimer() = default;
  virtual std::optional<Job> Claim() = 0;
  virtual void Finish(const Job& job, const Outcome& outcome, int64_t nowMs) = 0;
};

// All members may be called from any thread. Errors throw StoreError.
class Store {
 public:
  virtual ~Store() = default;
  // Stores a pending run unless the same recording is there already
  // (`digest` names it) or `maxPending` runs wait. Committed on return.
  // `game`: the one game to list, or 0 for every finished one.
  virtual Submission Submit(const std::string& id, const std::string& name, int game,
                            const std::string& digest, const std::vector<uint8_t>& recording,
                            int64_t nowMs, int64_t maxPending) = 0;
  virtual std::optional<Run> Find(const std::string& id) = 0;
  virtual std::optional<std::vector<uint8_t>> Recording(const std::string& id) = 0;
  // Best first; ties by earlier verification, then by the order of the games.
  virtual std::vector<TableEntry> Table(int scenario, int limit) = 0;
  virtual std::unique_ptr<Claimer> NewClaimer() = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is
// an SQLite file.
std::unique_ptr<Store> OpenStore(const std::string& where);
std::unique_ptr<Store> OpenSqliteStore(const std::string& file);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

// Whether the table lists the run's game number `index` (1-based): a game
// that reached the game over screen, and the chosen one if one was.
inline bool Listed(const Game& game, int index, int chosen) {
  return game.over && (chosen == 0 || chosen == index);
}

// The games as the API shows them, and back (for the stores' own column).
std::string GamesJson(const std::vector<Game>& games);
std::vector<Game> GamesFromJson(const std::string& text);

// What a finished run becomes, the same in both stores. A game stands in
// the table once, under the first run verified with it: `list(i)` offers
// game i (0-based) to the table and gives back "" when it is listed now,
// or the id of the run that lists it already. A run whose listed games are
// all listed already is refused as `already listed as run ID`; one with a
// new game among them is verified, its other games marked with listedBy.
struct Verdict {
  std::string status, reason;
  std::vector<Game> games;  // as stored with the run
};
template <typename List>
Verdict Judge(const Outcome& outcome, int chosen, List&& list) {
  if (!outcome.verified) return {"refused", outcome.reason, {}};
  Verdict v{"verified", "", outcome.games};
  bool listedNew = false;
  std::string first;
  for (size_t i = 0; i < v.games.size(); ++i) {
    if (!Listed(v.games[i], static_cast<int>(i + 1), chosen)) continue;
    v.games[i].listedBy = list(i);
    if (v.games[i].listedBy.empty())
      listedNew = true;
    else if (first.empty())
      first = v.games[i].listedBy;
  }
  if (!listedNew && !first.empty()) {
    v.status = "refused";
    v.reason = "already listed as run " + first;
  }
  return v;
}

// The versions of the stores' schema this board knows; a store of a later
// one is refused (`NewerSchema` says so in one line).
StoreError NewerSchema(int found, int known);

}  // namespace board
