// The store in one SQLite file: WAL mode with full synchronous commits, so
// that a run acknowledged is on disk; concurrent submissions share one
// commit (group_commit.h). One process owns the file: claims are
// leases as with PostgreSQL, and the leases a dead board left are given
// back when the next one opens the file (their attempts stay counted).
#include <sqlite3.h>

#include <iterator>
#include <mutex>
#include <span>

#include "board/clock.h"
#include "board/group_commit.h"
#include "board/renewal.h"
#include "board/store.h"

namespace board {
namespace {

// The schema, step by step: each step is applied once, in a transaction of
// its own, and schema_version says how many are.
const char* const kSteps[] = {
    R"(
CREATE TABLE runs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  digest TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  recording BLOB NOT NULL,
  status TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  games TEXT NOT NULL DEFAULT '',
  submitted INTEGER NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0);
CREATE INDEX runs_waiting ON runs(seq) WHERE status = 'pending';
CREATE TABLE games (
  run_id TEXT NOT NULL REFERENCES runs(id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  scenario INTEGER NOT NULL,
  score INTEGER NOT NULL,
  speed INTEGER NOT NULL,
  verified INTEGER NOT NULL,
  PRIMARY KEY (run_id, game));
CREATE INDEX games_table ON games(scenario, score DESC, verified, run_id, game);
)",
    "ALTER TABLE runs ADD COLUMN game INTEGER NOT NULL DEFAULT 0",
    // One game, one entry: the digest of a listed game's play is unique.
    R"(
ALTER TABLE games ADD COLUMN play TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX games_play ON games(play) WHERE play <> '';
)",
    // Claims by lease with counted attempts; refusals that may pass; the
    // refused bytes kept per address.
    R"(
ALTER TABLE runs ADD COLUMN owner TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN lease INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN passing INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;
UPDATE runs SET bytes = length(recording) WHERE status = 'refused';
CREATE INDEX runs_kept ON runs(verified) WHERE status = 'refused' AND bytes > 0;
CREATE INDEX runs_kept_by ON runs(address) WHERE status = 'refused' AND bytes > 0;
)",
    kClockTables,
};
// The version a fully migrated file has, here 5. Migrate uses the stored version as an index into
// kSteps, so a file at version 3 starts at kSteps[3]: new steps go at the end, and those already
// applied somewhere must keep their place and text.
constexpr int kVersion = static_cast<int>(std::size(kSteps));

// Whether an error may pass: the file busy or locked, the disk full or
// failing, memory short.
bool Passing(int code) {
  // Extended codes carry the primary code in their low byte: SQLITE_IOERR_FSYNC is 1034, and 1034
  // & 0xff gives 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
      return true;
    default:
      return false;
  }
}

// Owns one prepared statement that is used over and over: bind, step, read the columns, reset.
// Parameters count from 1 and columns from 0. It does no locking of its own; SqliteStore's mutex
// keeps two threads from using one statement at a time.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // The persistent flag tells SQLite that the statement will be kept for long, so it avoids
    // spending its small fast memory pool on it.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db), Passing(sqlite3_errcode(db)));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Returns the statement so that bindings can be chained. SQLITE_TRANSIENT has SQLite take its
  // own copy, so a temporary passed here may be gone before Step.
  Statement& Bind(int i, const std::string& text) {
    Check(
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  Statement& Bind(int i, std::span<const uint8_t> bytes) {
    Check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // A statement prepared with the v3 call returns the real error code from sqlite3_step itself,
    // so rc can be classified without a reset first.
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_), Passing(rc));
  }
  // Reset however it ends: a statement left mid-way after an error would
  // refuse its next bindings.
  void Run() {
    try {
      while (Step()) {
      }
    } catch (const StoreError&) {
      Reset();
      throw;
    }
    Reset();
  }
  void Reset() {
    // The error code that sqlite3_reset repeats is ignored because Step has already thrown it. A
    // reset alone keeps the old bindings; clearing them frees the copied recording and makes a
    // forgotten parameter NULL instead of the last caller's value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string Text(int col) const {
    // The text is asked for before its length, since the call may convert the value and the byte
    // count must be that of the result. The pointer dies with the next step or reset, hence the
    // copy; NULL reads as an empty string.
    const auto* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
             : std::string();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::vector<uint8_t> Blob(int col) const {
    // SQLite gives a null pointer for a blob of zero length as well as for NULL; both become an
    // empty vector.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
             : std::vector<uint8_t>();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_), Passing(rc));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets its statement however the scope is left.
struct Using {
  Statement& s;
  ~Using() { s.Reset(); }
};

// One connection shared by the submitting, reading, claiming and lease renewing callers. mutex_
// guards the connection, its statements, pending_ and the sweep times: public methods take it
// themselves, while Stage and Sweep count on their caller holding it. The mutex is not recursive,
// so a method that locks must not be called from one that already has.
class SqliteStore : public Store {
 public:
  SqliteStore(const std::string& file, const StoreOptions& options)
      : options_(options),
        group_(GroupLimits{.items = static_cast<size_t>(std::max(1, options.group)),
                           .waitMs = options.waitMs}) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still leaves a handle, which carries the message and has to be
      // closed; it is null only when SQLite could not allocate one.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("sqlite: " + file + ": " + why, true);
    }
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
      Exec("PRAGMA busy_timeout=10000");
      Exec("PRAGMA foreign_keys=ON");
      Migrate();
      // The leases of a board that died with the file open.
      Exec("UPDATE runs SET owner = '', lease = 0 WHERE status = 'pending' AND owner <> ''");
      // Counted once: from here the count is kept in memory.
      pending_ = Count("SELECT count(*) FROM runs WHERE status = 'pending'");
    } catch (const StoreError&) {
      sqlite3_close(db_);  // the destructor does not run
      throw;
    }
    // Prepares a statement and notes the address of its member, so that the destructor can
    // finalize the whole set. This runs after Migrate because SQLite checks tables and columns
    // when it compiles a statement.
    auto prepare = [&](std::unique_ptr<Statement>& s, const char* sql) {
      s = std::make_unique<Statement>(db_, sql);
      statements_.push_back(&s);
    };
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would read first and ask for the
    // lock at its first write, where it could fail as busy halfway through a group.
    prepare(begin_, "BEGIN IMMEDIATE");
    prepare(commit_, "COMMIT");
    prepare(rollback_, "ROLLBACK");
    prepare(byDigest_, "SELECT id, status, passing FROM runs WHERE digest = ?1");
    // A sum over no rows is NULL; coalesce turns it into 0 for an address with nothing kept.
    prepare(keptBy_,
            "SELECT coalesce(sum(bytes), 0) FROM runs "
            "WHERE status = 'refused' AND bytes > 0 AND address = ?1");
    prepare(insert_,
            "INSERT INTO runs (id, digest, name, recording, status, submitted, game, address, "
            "bytes) VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6, ?7, length(?4))");
    // The run keeps its id and its seq, so it returns to its old place in the queue, ahead of runs
    // submitted later. Attempts start again from 0, and the recording is bound anew because purge_
    // may have emptied the stored one.
    prepare(retake_,
            "UPDATE runs SET status = 'pending', reason = '', games = '', owner = '', lease = 0, "
            "attempts = 0, passing = 0, submitted = ?2, verified = 0, recording = ?3, "
            "bytes = length(?3) WHERE id = ?1 AND status = 'refused' AND passing");
    prepare(find_,
            "SELECT id, name, status, reason, games, submitted, verified, game FROM runs "
            "WHERE id = ?1");
    // A purged recording is an empty blob in a row that still exists; the length test makes it
    // read as absent.
    prepare(recording_, "SELECT recording FROM runs WHERE id = ?1 AND length(recording) > 0");
    prepare(table_,
            "SELECT run_id, name, game, score, scenario, speed, verified FROM games "
            "WHERE scenario = ?1 ORDER BY score DESC, verified, run_id, game LIMIT ?2");
    // Takes the lowest seq whose lease has run out. A lease of 0 is free at once, and a requeued
    // run carries a future time that hides it until then. RETURNING sees the raised counter, so a
    // first claim reads attempts as 1.
    prepare(claim_,
            "UPDATE runs SET owner = ?2, lease = ?3, attempts = attempts + 1 WHERE seq = ("
            "  SELECT seq FROM runs WHERE status = 'pending' AND lease <= ?1 ORDER BY seq LIMIT 1) "
            "RETURNING id, recording, game, attempts");
    prepare(giveUp_,
            "UPDATE runs SET status = 'refused', reason = 'could not be verified', passing = 1, "
            "verified = ?3, owner = '', lease = 0, bytes = length(recording) "
            "WHERE id = ?1 AND owner = ?2 AND status = 'pending'");
    // Extends only leases that have not yet run out: one that lapsed stays lapsed and may be
    // claimed by another owner.
    prepare(renew_,
            "UPDATE runs SET lease = ?1 WHERE owner = ?2 AND status = 'pending' AND lease > ?3");
    prepare(requeue_,
            "UPDATE runs SET owner = '', lease = ?4 "
            "WHERE id = ?1 AND owner = ?2 AND attempts = ?3 AND status = 'pending'");
    // Owner and attempt together name one claim. If the lease lapsed and the run was claimed
    // again, even by the same owner, the attempt number differs and the older job finds no row.
    prepare(hold_,
            "SELECT id FROM runs WHERE id = ?1 AND owner = ?2 AND attempts = ?3 "
            "AND status = 'pending'");
    // Only refused runs keep a byte count, which is what the address limit and the purge go by; a
    // verified run gets 0 and its recording is left alone.
    prepare(finish_,
            "UPDATE runs SET status = ?2, reason = ?3, games = ?4, verified = ?5, owner = '', "
            "lease = 0, passing = ?6, "
            "bytes = CASE WHEN ?2 = 'refused' THEN length(recording) ELSE 0 END WHERE id = ?1");
    // The name comes from the run's own row. A play that is already listed breaks the unique index
    // and inserts nothing, which Finish sees as zero changes.
    prepare(addGame_,
            "INSERT INTO games (run_id, game, name, scenario, score, speed, verified, play) "
            "SELECT id, ?2, name, ?3, ?4, ?5, ?6, ?7 FROM runs WHERE id = ?1 "
            "ON CONFLICT DO NOTHING");
    prepare(listedBy_, "SELECT run_id FROM games WHERE play = ?1");
    // Empties at most 500 recordings at a time, so that one sweep does not hold the store for
    // long. The rows stay, and bytes = 0 takes them out of the next sweep's choice.
    prepare(purge_,
            "UPDATE runs SET recording = x'', bytes = 0 WHERE seq IN ("
            "  SELECT seq FROM runs WHERE status = 'refused' AND bytes > 0 AND verified < ?1 "
            "  ORDER BY verified LIMIT 500)");
    prepare(issue_, "INSERT INTO sessions (token, issued) VALUES (?1, ?2)");
    prepare(forget_, "DELETE FROM sessions WHERE issued < ?1");
    // A token already spent by the same run matches again, so repeating the call for that run
    // succeeds; one spent by another run gives no row.
    prepare(spend_,
            "UPDATE sessions SET spent_by = ?2 WHERE token = ?1 AND issued >= ?3 "
            "AND spent_by IN ('', ?2) RETURNING issued");
    prepare(tokenKnown_, "SELECT 1 FROM sessions WHERE token = ?1 AND issued >= ?2");
    prepare(clockGame_, "INSERT OR IGNORE INTO clocked_games (run_id, game) VALUES (?1, ?2)");
    prepare(markRun_, "INSERT OR REPLACE INTO run_marks (run_id, mark) VALUES (?1, ?2)");
    prepare(markOf_, "SELECT mark FROM run_marks WHERE run_id = ?1");
    // The left joins keep games that have no clock entry or mark. Passing 0 as ?3 or an empty ?4
    // turns that filter off; with a mark given, unmarked games drop out because NULL equals
    // nothing.
    prepare(listing_,
            "SELECT g.run_id, g.name, g.game, g.score, g.scenario, g.speed, g.verified, "
            "c.run_id IS NOT NULL, coalesce(m.mark, '') FROM games g "
            "LEFT JOIN clocked_games c ON c.run_id = g.run_id AND c.game = g.game "
            "LEFT JOIN run_marks m ON m.run_id = g.run_id "
            "WHERE g.scenario = ?1 AND (?3 = 0 OR c.run_id IS NOT NULL) "
            "AND (?4 = '' OR m.mark = ?4) "
            "ORDER BY g.score DESC, g.verified, g.run_id, g.game LIMIT ?2");
    // Made last because its callback runs renew_, which must be prepared by then. The callback
    // takes mutex_ itself and moves each owner's live leases to now + leaseMs.
    renewal_ = std::make_unique<Renewal>(
        options_.leaseMs / 3, options_.holdMs,
        [this](const std::vector<std::string>& owners, int64_t now) {
          std::lock_guard lock(mutex_);
          for (const std::string& owner : owners)
            renew_->Bind(1, now + options_.leaseMs).Bind(2, owner).Bind(3, now).Run();
        });
  }
  ~SqliteStore() override {
    // The order matters: the renewal goes first since its callback uses the statements and the
    // connection, then the statements, because sqlite3_close refuses to close while any of them is
    // not finalized.
    renewal_.reset();
    for (auto* s : statements_) s->reset();
    sqlite3_close(db_);
  }

  // Queued for the next group commit: one transaction and one full sync
  // for the submissions that wait together, each answered once it holds.
  Submission Submit(const std::string& id, const std::string& name, int game,
                    const std::string& digest, std::span<const uint8_t> recording, int64_t nowMs,
                    int64_t maxPending, const std::string& address) override {
    // Holds references to this call's arguments and receives the answer in place, so it must stay
    // alive until Add returns with the group's work done.
    Submitted sub{id, name, game, digest, recording, nowMs, maxPending, address, {}};
    group_.Add(sub, recording.size(), [this](const std::vector<Submitted*>& group) {
      std::lock_guard lock(mutex_);
      Transaction t(*this);
      int64_t added = 0;
      for (Submitted* s : group) {
        // Earlier additions of the group count towards the limit. With pending_ at 998 and
        // maxPending 1000, two new runs see 998 and 999 and are added; a third sees 1000 and is
        // told the queue is full.
        s->result = Stage(*s, pending_ + added);
        if (s->result.result == Submission::Result::kAdded) ++added;
      }
      t.Commit();
      // Raised only after the commit: if Stage or Commit throws, the transaction rolls back and
      // the count still agrees with the file.
      pending_ += added;
    });
    return sub.result;
  }

  std::optional<Run> Find(const std::string& id) override {
    std::lock_guard lock(mutex_);
    // Declared after the lock, so it is destroyed first: the statement is reset while the mutex is
    // still held.
    Using u{*find_};
    if (!find_->Bind(1, id).Step()) return std::nullopt;
    Run run;
    run.id = find_->Text(0);
    run.name = find_->Text(1);
    run.status = find_->Text(2);
    run.reason = find_->Text(3);
    run.games = GamesFromJson(find_->Text(4));
    run.submittedMs = find_->Int(5);
    run.verifiedMs = find_->Int(6);
    run.game = static_cast<int>(find_->Int(7));
    return run;
  }

  std::optional<std::vector<uint8_t>> Recording(const std::string& id) override {
    std::lock_guard lock(mutex_);
    Using u{*recording_};
    if (!recording_->Bind(1, id).Step()) return std::nullopt;
    return recording_->Blob(0);
  }

  std::vector<TableEntry> Table(int scenario, int limit) override {
    std::lock_guard lock(mutex_);
    Using u{*table_};
    table_->Bind(1, int64_t{scenario}).Bind(2, int64_t{limit});
    std::vector<TableEntry> entries;
    while (table_->Step()) {
      entries.push_back({table_->Text(0), table_->Text(1), static_cast<int>(table_->Int(2)),
                         static_cast<int>(table_->Int(3)), static_cast<int>(table_->Int(4)),
                         static_cast<int>(table_->Int(5)), table_->Int(6)});
    }
    return entries;
  }

  std::unique_ptr<Claimer> NewClaimer() override;

  void IssueToken(const std::string& token, int64_t nowMs) override {
    std::lock_guard lock(mutex_);
    issue_->Bind(1, token).Bind(2, nowMs).Run();
    // Tokens a day old are of no run any more.
    if (nowMs - lastTokenSweep_ >= 60000) {
      // Noted before the delete, so a sweep that fails is tried again a minute later and not on
      // the next token.
      lastTokenSweep_ = nowMs;
      forget_->Bind(1, nowMs - int64_t{24} * 3600 * 1000).Run();
    }
  }

  TokenSpend SpendToken(const std::string& token, const std::string& runId,
                        int64_t oldestMs) override {
    std::lock_guard lock(mutex_);
    TokenSpend spend;
    {
      Using u{*spend_};
      if (spend_->Bind(1, token).Bind(2, runId).Bind(3, oldestMs).Step()) {
        spend.result = TokenSpend::Result::kSpent;
        spend.issuedMs = spend_->Int(0);
        // Outside a transaction the update commits when the statement runs to its end. Stepping
        // there makes a failed commit throw, where a mere reset would hide it.
        while (spend_->Step()) {
        }
        return spend;
      }
    }
    Using u{*tokenKnown_};
    // Reached when nothing was spent. A token that is known and young enough must belong to
    // another run, so it is reported as used; an unknown or too old one leaves the result at its
    // initial value.
    if (tokenKnown_->Bind(1, token).Bind(2, oldestMs).Step())
      spend.result = TokenSpend::Result::kUsed;
    return spend;
  }

  void ClockGames(const std::string& runId, const std::vector<int>& games) override {
    std::lock_guard lock(mutex_);
    // There is no transaction around the loop: each game commits by itself, and those before an
    // error stay recorded.
    for (const int game : games) clockGame_->Bind(1, runId).Bind(2, int64_t{game}).Run();
  }

  void MarkRun(const std::string& runId, const std::string& mark) override {
    std::lock_guard lock(mutex_);
    markRun_->Bind(1, runId).Bind(2, mark).Run();
  }

  std::string MarkOf(const std::string& runId) override {
    std::lock_guard lock(mutex_);
    Using u{*markOf_};
    // An empty answer means that the run has no mark, or that its mark is the empty string.
    return markOf_->Bind(1, runId).Step() ? markOf_->Text(0) : std::string();
  }

  std::vector<TableEntry> Listing(const TableQuery& q) override {
    std::lock_guard lock(mutex_);
    Using u{*listing_};
    listing_->Bind(1, int64_t{q.scenario})
        .Bind(2, int64_t{q.limit})
        .Bind(3, int64_t{q.clockedOnly})
        .Bind(4, q.mark);
    std::vector<TableEntry> entries;
    while (listing_->Step()) {
      TableEntry e{listing_->Text(0),
                   listing_->Text(1),
                   static_cast<int>(listing_->Int(2)),
                   static_cast<int>(listing_->Int(3)),
                   static_cast<int>(listing_->Int(4)),
                   static_cast<int>(listing_->Int(5)),
                   listing_->Int(6)};
      e.clocked = listing_->Int(7) != 0;
      e.mark = listing_->Text(8);
      entries.push_back(std::move(e));
    }
    return entries;
  }

  QueueState Queue() override {
    std::lock_guard lock(mutex_);
    // The oldest by the queue's own order, which its index keeps.
    Statement s(db_, "SELECT submitted FROM runs WHERE status = 'pending' ORDER BY seq LIMIT 1");
    // The count comes from memory and includes runs under lease, which are still pending. The time
    // is 0 when the queue is empty.
    return {pending_, s.Step() ? s.Int(0) : 0};
  }

  std::optional<Job> Claim(const std::string& owner, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Sweep(nowMs);
    // Runs whose attempts are spent are refused on the way.
    for (int i = 0; i < 16; ++i) {
      // At most 16 runs are looked at in one call, which bounds the time under the lock. After 16
      // given up the answer is empty although more may wait; the next call goes on from there.
      Job job;
      {
        Using u{*claim_};
        if (!claim_->Bind(1, nowMs).Bind(2, owner).Bind(3, nowMs + options_.leaseMs).Step())
          return std::nullopt;
        job = Job{claim_->Text(0), claim_->Blob(1), static_cast<int>(claim_->Int(2)),
                  static_cast<int>(claim_->Int(3))};
        while (claim_->Step()) {
        }
      }
      // With maxAttempts 3, claims 1 to 3 are handed out and a fourth is refused here. Finish does
      // not requeue a last attempt, so a run gets this far when its claims ended without a result,
      // as when a worker died.
      if (job.attempt <= options_.maxAttempts) {
        renewal_->Hold(owner);
        return job;
      }
      giveUp_->Bind(1, job.id).Bind(2, owner).Bind(3, nowMs).Run();
      --pending_;
    }
    return std::nullopt;
  }

  bool Finish(const std::string& owner, const Job& job, const Outcome& outcome, int64_t nowMs) {
    // Done before the lock and on all paths, so the owner's lease is no longer kept up whether the
    // run is finished, requeued or found lost.
    renewal_->Release(owner);
    std::lock_guard lock(mutex_);
    // A passing failure with attempts left goes back to the queue and waits longer each time: with
    // retryMs 5000, 5 seconds after the first attempt and 10 after the second. pending_ stays as
    // it is, since the run is still pending.
    if (!outcome.verified && outcome.passing && job.attempt < options_.maxAttempts) {
      requeue_->Bind(1, job.id)
          .Bind(2, owner)
          .Bind(3, int64_t{job.attempt})
          .Bind(4, nowMs + options_.retryMs * job.attempt)
          .Run();
      // No row changed means that this claim no longer holds the run.
      return sqlite3_changes(db_) > 0;
    }
    Transaction t(*this);
    {
      Using u{*hold_};
      // Leaving here resets hold_ first and then lets the transaction's destructor roll back;
      // nothing has been written yet.
      if (!hold_->Bind(1, job.id).Bind(2, owner).Bind(3, int64_t{job.attempt}).Step()) return false;
    }
    // The callback lists game i, numbered from 1, and returns an empty string if it was added, or
    // the id of the run that already lists the same play.
    const Verdict v = Judge(outcome, job.game, [&](size_t i) {
      const Game& g = outcome.games[i];
      addGame_->Bind(1, job.id)
          .Bind(2, static_cast<int64_t>(i + 1))
          .Bind(3, int64_t{g.scenario})
          .Bind(4, int64_t{g.score})
          .Bind(5, int64_t{g.speed})
          .Bind(6, nowMs)
          .Bind(7, g.play)
          .Run();
      if (sqlite3_changes(db_) > 0) return std::string();
      Using u{*listedBy_};
      if (!listedBy_->Bind(1, g.play).Step()) throw StoreError("sqlite: a listed game vanished");
      return listedBy_->Text(0);
    });
    // Needs no test of the owner: hold_ checked it in this same transaction, and no other writer
    // can come in between. A final failure that may pass is stored with passing = 1, so Stage can
    // take the same recording again.
    finish_->Bind(1, job.id)
        .Bind(2, v.status)
        .Bind(3, v.reason)
        .Bind(4, v.games.empty() ? std::string() : GamesJson(v.games))
        .Bind(5, nowMs)
        .Bind(6, int64_t{!outcome.verified && outcome.passing})
        .Run();
    t.Commit();
    --pending_;
    return true;
  }

 private:
  // Rolled back unless committed.
  struct Transaction {
    // `prepared`: false before the statements are (while migrating).
    explicit Transaction(SqliteStore& s, bool prepared = true) : store(s), prepared(prepared) {
      if (prepared)
        store.begin_->Run();
      else
        store.Exec("BEGIN IMMEDIATE");
    }
    void Commit() {
      if (prepared)
        store.commit_->Run();
      else
        store.Exec("COMMIT");
      // Set only once COMMIT went through; if it throws, the destructor still rolls back.
      done = true;
    }
    // Errors are swallowed because this may run while another exception unwinds, where a second
    // one would end the process. SQLite may also have rolled back by itself after some errors, and
    // ROLLBACK then fails with nothing left to undo.
    ~Transaction() {
      if (done) return;
      try {
        if (prepared)
          store.rollback_->Run();
        else
          store.Exec("ROLLBACK");
      } catch (const StoreError&) {
      }
    }
    SqliteStore& store;
    bool prepared;
    bool done = false;
  };

  // A submission waiting for its group's commit.
  struct Submitted {
    const std::string &id, &name;
    int game;
    const std::string& digest;
    std::span<const uint8_t> recording;
    int64_t nowMs, maxPending;
    const std::string& address;
    Submission result;
  };

  // One submission's writes within its group's transaction, where the
  // group's earlier ones are seen already: the same recording twice in a
  // group is known by the second, and `pending` counts the runs added.
  Submission Stage(const Submitted& in, int64_t pending) {
    Submission s;
    {
      Using u{*byDigest_};
      if (byDigest_->Bind(1, in.digest).Step()) {
        s.result = Submission::Result::kKnown;
        s.id = byDigest_->Text(0);
        // A known run is answered as it stands, even with a full queue, unless it was refused for
        // a passing reason. In that case s.id stays set, which sends it past the address limit and
        // on to retake_ below.
        if (byDigest_->Text(1) != "refused" || byDigest_->Int(2) == 0) return s;
      }
    }
    if (s.id.empty() && !in.address.empty()) {
      Using u{*keptBy_};
      // The aggregate yields exactly one row, so the result of Step needs no test.
      keptBy_->Bind(1, in.address).Step();
      if (keptBy_->Int(0) >= options_.refusedBytesPerAddress) {
        s.result = Submission::Result::kRefusedTooMuch;
        return s;
      }
    }
    if (pending >= in.maxPending) {
      s.result = Submission::Result::kQueueFull;
      return s;
    }
    if (!s.id.empty()) {
      // Refused for a passing reason: taken afresh.
      retake_->Bind(1, s.id).Bind(2, in.nowMs).Bind(3, in.recording).Run();
    } else {
      insert_->Bind(1, in.id)
          .Bind(2, in.digest)
          .Bind(3, in.name)
          .Bind(4, in.recording)
          .Bind(5, in.nowMs)
          .Bind(6, int64_t{in.game})
          .Bind(7, in.address)
          .Run();
      s.id = in.id;
    }
    // Both branches leave one more pending run, so a run taken afresh counts as added and Submit
    // raises pending_ for it too.
    s.result = Submission::Result::kAdded;
    return s;
  }

  // Deletes the recordings past the retention period, once a minute.
  void Sweep(int64_t nowMs) {
    if (nowMs - lastSweep_ < 60000) return;
    lastSweep_ = nowMs;
    purge_->Bind(1, nowMs - options_.retentionMs).Run();
  }

  // Brings the schema to kVersion. A store made before the schema had a
  // version is recognised by its columns.
  void Migrate() {
    int version = 0;
    {
      Transaction t(*this, false);
      if (Count("SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'") == 0) {
        // Without a version table, a file that has runs was made by the first step, or by the
        // first two if runs has the game column. A new file stays at 0 and goes through all the
        // steps.
        if (Count("SELECT count(*) FROM sqlite_master WHERE name = 'runs'") > 0)
          version =
              Count("SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'game'") ? 2 : 1;
        Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
        Exec(("INSERT INTO schema_version VALUES (" + std::to_string(version) + ")").c_str());
      } else {
        version = Count("SELECT version FROM schema_version");
      }
      t.Commit();
    }
    // Stops before any step is applied, so a file with a newer schema is left unchanged.
    if (version > kVersion) throw NewerSchema(version, kVersion);
    for (int step = version; step < kVersion; ++step) {
      // The step and its new version number commit together, so a crash leaves both or neither. A
      // file at version 2 runs kSteps[2] to kSteps[4] and ends at 5.
      Transaction t(*this, false);
      Exec(kSteps[step]);
      Exec(("UPDATE schema_version SET version = " + std::to_string(step + 1)).c_str());
      t.Commit();
    }
  }

  int64_t Count(const char* sql) {
    Statement s(db_, sql);
    return s.Step() ? s.Int(0) : 0;
  }

  // Runs a whole string of statements, as the schema steps need; preparing one would compile just
  // the first. The message belongs to SQLite, so it is copied before it is freed.
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "error";
      sqlite3_free(error);
      throw StoreError("sqlite: " + why, Passing(sqlite3_errcode(db_)));
    }
  }

  const StoreOptions options_;
  GroupCommit<Submitted> group_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  int64_t pending_ = 0;  // runs pending in the file
  // Far enough back that the first call sweeps; INT64_MIN itself would overflow in nowMs -
  // lastSweep_.
  int64_t lastSweep_ = INT64_MIN / 2;
  std::vector<std::unique_ptr<Statement>*> statements_;
  std::unique_ptr<Statement> begin_, commit_, rollback_, byDigest_, keptBy_, insert_, retake_,
      find_, recording_, table_, claim_, giveUp_, renew_, requeue_, hold_, finish_, addGame_,
      listedBy_, purge_;
  std::unique_ptr<Statement> issue_, forget_, spend_, tokenKnown_, clockGame_, markRun_, markOf_,
      listing_;
  int64_t lastTokenSweep_ = INT64_MIN / 2;
  std::unique_ptr<Renewal> renewal_;
};

// One worker's handle on the queue. Its owner name stays the same for life, so that Finish can
// show that the claim is its own. It refers to the store, which must outlive it.
class SqliteClaimer : public Claimer {
 public:
  explicit SqliteClaimer(SqliteStore& store) : store_(store), owner_(NewLeaseOwner()) {}
  std::optional<Job> Claim(int64_t nowMs) override { return store_.Claim(owner_, nowMs); }
  bool Finish(const Job& job, const Outcome& outcome, int64_t nowMs) override {
    return store_.Finish(owner_, job, outcome, nowMs);
  }

 private:
  SqliteStore& store_;
  const std::string owner_;
};

// Defined out here because SqliteClaimer has to be complete before one can be made.
std::unique_ptr<Claimer> SqliteStore::NewClaimer() {
  return std::make_unique<SqliteClaimer>(*this);
}

}  // namespace

// Creates the file if it is missing and brings its schema up to date; failures come as exceptions,
// never as a null pointer.
std::unique_ptr<Store> OpenSqliteStore(const std::string& file, const StoreOptions& options) {
  return std::make_unique<SqliteStore>(file, options);
}

}  // namespace board
