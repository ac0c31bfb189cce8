// Where the board keeps its runs: SQLite in a file for one machine, or a
// PostgreSQL server that any number of board processes share, as store
// and as queue. Every statement is prepared; nothing a client sends is
// ever part of SQL text.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
  // A game played on a board's clock: the session token the page noted
  // for it and its played time in the run's own time (-1: unknown); and
  // whether the board found the token its own and the time within it.
  std::string token;
  int64_t playedMs = -1;
  bool clocked = false;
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
  bool clocked = false;  // played on the board's clock
  std::string mark;      // the player's key's fingerprint, or empty
};

// Which entries of a table: best first, as Store::Table.
struct TableQuery {
  int scenario = 1;
  int limit = 10;
  bool clockedOnly = false;
  std::string mark;  // only this player's, when set
};

// A session token as a run spends it.
struct TokenSpend {
  // kUnknown: never issued, or longer ago than a token lasts.
  enum class Result { kSpent, kUsed, kUnknown };
  Result result = Result::kUnknown;
  int64_t issuedMs = 0;
};

// A run a worker has claimed.
struct Job {
  std::string id;
  std::vector<uint8_t> recording;
  int game = 0;     // as Run::game
  int attempt = 0;  // 1 at the run's first claim
};

struct Outcome {
  bool verified = false;
  std::string reason;
  std::vector<Game> games;
  // Refused for a passing reason (the board's fault, or a machine too
  // loaded to replay within the wall-clock limit), not the recording's:
  // the run goes back to the queue, and once its attempts are spent, the
  // same bytes sent again are taken afresh.
  bool passing = false;
};

struct Submission {
  // kRefusedTooMuch: the address has more refused bytes kept than it may.
  enum class Result { kAdded, kKnown, kQueueFull, kRefusedTooMuch };
  Result result = Result::kAdded;
  std::string id;  // the new run's, or the first one's with the same recording
};

// The queue as operators watch it.
struct QueueState {
  int64_t pending = 0;
  int64_t oldestPendingMs = 0;  // when the oldest pending run was submitted; 0 if none
};

struct StoreError : std::runtime_error {
  explicit StoreError(const std::string& what, bool transient = false)
      : std::runtime_error(what), transient(transient) {}
  // True when the same call may well succeed a little later: the store is
  // unreachable, busy, out of connections or of disk, or did not answer in
  // time. A server answers such a failure with 503 and Retry-After, and a
  // worker waits longer after each. False for a fault that stays (a schema
  // newer than the board, a statement the store refuses).
  bool transient;
};

// Whether the store answers, as this process last saw it, for one log line
// when that changes rather than one per failure.
class StoreHealth {
 public:
  // True when the store was answering until now.
  bool Lost() { return !down_.exchange(true); }
  // True when the store was not answering until now.
  bool Back() { return down_.exchange(false); }

 private:
  std::atomic<bool> down_{false};
};

// How long a worker waits after `failures` store failures in a row: from
// 250 ms, doubling, to 30 s at most.
inline int64_t BackoffMs(int failures) {
  return failures <= 0 ? 0 : std::min<int64_t>(30000, int64_t{250} << std::min(failures - 1, 7));
}

struct StoreOptions {
  // A claim holds its run this long; past it the run goes back to the
  // queue. The board renews the leases it holds every third of it while
  // it lives, however long the verification takes.
  int64_t leaseMs = 30000;
  // ... but no claim is renewed past this: the longest a verification may
  // take (the board sets it from its wall-clock limit).
  int64_t holdMs = 70000;
  // Claims of one run. A run claimed this often without an answer (its
  // workers died, or every replay failed for a passing reason) is refused
  // as `could not be verified`.
  int maxAttempts = 3;
  // A run refused for a passing reason waits this long times its attempts
  // before it is claimed again.
  int64_t retryMs = 1000;
  // A refused run's recording is deleted this long after its refusal.
  int64_t retentionMs = int64_t{7} * 24 * 3600 * 1000;
  // The bytes of the refused runs one address may have kept at once (those
  // within the retention period); past it that address is refused.
  int64_t refusedBytesPerAddress = int64_t{16} << 20;
  // PostgreSQL: the connections of one board, at most; a call waits this
  // long for one, and each statement this long for its answer. SQLite: a
  // submission waits this long for a group commit to take it.
  int connections = 8;
  int64_t waitMs = 1500;
  // SQLite: the submissions that wait together are committed in one
  // transaction, this many at most (1: one commit each).
  int group = 64;
};

// The claims of one worker, each a lease: claimed in a short transaction
// that writes who holds the run and until when, replayed outside any
// transaction, and finished only while the lease is still this claimer's.
class Claimer {
 public:
  virtual ~Claimer() = default;
  // The oldest pending run that no lease holds, leased from `nowMs`.
  virtual std::optional<Job> Claim(int64_t nowMs) = 0;
  std::optional<Job> Claim() { return Claim(WallMs()); }
  // Commits the outcome, or for a passing refusal gives the run back to the
  // queue. False (and nothing written) when the lease is no longer this
  // claimer's: it ran out and another worker has the run.
  virtual bool Finish(const Job& job, const Outcome& outcome, int64_t nowMs) = 0;

  static int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// All members may be called from any thread. Errors throw StoreError.
class Store {
 public:
  virtual ~Store() = default;
  // Stores a pending run unless the same recording is there already
  // (`digest` names it) or `maxPending` runs wait. Committed on return.
  // `game`: the one game to list, or 0 for every finished one. A known run
  // refused for a passing reason is taken afresh (kAdded, its own id).
  // `address`: the sender's, for its allowance of refused bytes.
  virtual Submission Submit(const std::string& id, const std::string& name, int game,
                            const std::string& digest, std::span<const uint8_t> recording,
                            int64_t nowMs, int64_t maxPending,
                            const std::string& address = std::string()) = 0;
  virtual std::optional<Run> Find(const std::string& id) = 0;
  virtual std::optional<std::vector<uint8_t>> Recording(const std::string& id) = 0;
  // Best first; ties by earlier verification, then by the order of the games.
  virtual std::vector<TableEntry> Table(int scenario, int limit) = 0;
  virtual std::unique_ptr<Claimer> NewClaimer() = 0;
  // For /metrics and /readyz, every second or so: not on the way of a request.
  virtual QueueState Queue() = 0;

  // The board's clock: a session token issued at `nowMs`, kept until long
  // after it lasts; spent by one run only (the same run may spend it again,
  // as a run verified twice after a lost lease does). `oldestMs`: tokens
  // issued before it are unknown.
  virtual void IssueToken(const std::string& token, int64_t nowMs) = 0;
  virtual TokenSpend SpendToken(const std::string& token, const std::string& runId,
                                int64_t oldestMs) = 0;
  // The run's games (1-based) that were played on the board's clock.
  virtual void ClockGames(const std::string& runId, const std::vector<int>& games) = 0;
  // The player's mark on a run, once its signature was checked; empty if none.
  virtual void MarkRun(const std::string& runId, const std::string& mark) = 0;
  virtual std::string MarkOf(const std::string& runId) = 0;
  // The table with each entry's clock and mark.
  virtual std::vector<TableEntry> Listing(const TableQuery& query) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is
// an SQLite file.
std::unique_ptr<Store> OpenStore(const std::string& where, const StoreOptions& options = {});
std::unique_ptr<Store> OpenSqliteStore(const std::string& file, const StoreOptions& options);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const StoreOptions& options);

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

// A claimer's name in the leases it writes: 16 random hexadecimal digits.
std::string NewLeaseOwner();

// The versions of the stores' schema this board knows; a store of a later
// one is refused (`NewerSchema` says so in one line).
StoreError NewerSchema(int found, int known);

}  // namespace board
