// The store in one SQLite file: WAL mode with full synchronous commits, so
// that a run acknowledged is on disk. One process owns the file; its
// workers' claims live in its memory only (a commit less per run), so a
// board that dies leaves its claimed runs pending for the next start.
#include <sqlite3.h>

#include <iterator>
#include <mutex>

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
};
constexpr int kVersion = static_cast<int>(std::size(kSteps));

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, const std::string& text) {
    Check(
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  Statement& Bind(int i, const std::vector<uint8_t>& bytes) {
    Check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string Text(int col) const {
    const auto* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
             : std::string();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::vector<uint8_t> Blob(int col) const {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
             : std::vector<uint8_t>();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets its statement however the scope is left.
struct Using {
  Statement& s;
  ~Using() { s.Reset(); }
};

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("sqlite: " + file + ": " + why);
    }
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
      Exec("PRAGMA busy_timeout=10000");
      Exec("PRAGMA foreign_keys=ON");
      Migrate();
    } catch (const StoreError&) {
      sqlite3_close(db_);  // the destructor does not run
      throw;
    }
    begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(db_, "COMMIT");
    rollback_ = std::make_unique<Statement>(db_, "ROLLBACK");
    byDigest_ = std::make_unique<Statement>(db_, "SELECT id FROM runs WHERE digest = ?1");
    waiting_ =
        std::make_unique<Statement>(db_, "SELECT count(*) FROM runs WHERE status = 'pending'");
    insert_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO runs (id, digest, name, recording, status, submitted, game) "
        "VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6)");
    find_ = std::make_unique<Statement>(
        db_,
        "SELECT id, name, status, reason, games, submitted, verified, game FROM runs "
        "WHERE id = ?1");
    recording_ = std::make_unique<Statement>(db_, "SELECT recording FROM runs WHERE id = ?1");
    table_ = std::make_unique<Statement>(
        db_,
        "SELECT run_id, name, game, score, scenario, speed, verified FROM games "
        "WHERE scenario = ?1 ORDER BY score DESC, verified, run_id, game LIMIT ?2");
    // The oldest pending run after the last one claimed: runs are claimed
    // in order, and those claimed stay pending until they are finished.
    claim_ = std::make_unique<Statement>(
        db_,
        "SELECT seq, id, recording, game FROM runs WHERE status = 'pending' AND seq > ?1 "
        "ORDER BY seq LIMIT 1");
    finish_ = std::make_unique<Statement>(
        db_, "UPDATE runs SET status = ?2, reason = ?3, games = ?4, verified = ?5 WHERE id = ?1");
    addGame_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO games (run_id, game, name, scenario, score, speed, verified, play) "
        "SELECT id, ?2, name, ?3, ?4, ?5, ?6, ?7 FROM runs WHERE id = ?1 "
        "ON CONFLICT DO NOTHING");
    listedBy_ = std::make_unique<Statement>(db_, "SELECT run_id FROM games WHERE play = ?1");
  }
  ~SqliteStore() override {
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    byDigest_.reset();
    waiting_.reset();
    insert_.reset();
    find_.reset();
    recording_.reset();
    table_.reset();
    claim_.reset();
    finish_.reset();
    addGame_.reset();
    listedBy_.reset();
    sqlite3_close(db_);
  }

  Submission Submit(const std::string& id, const std::string& name, int game,
                    const std::string& digest, const std::vector<uint8_t>& recording, int64_t nowMs,
                    int64_t maxPending) override {
    std::lock_guard lock(mutex_);
    Transaction t(*this);
    Submission s;
    {
      Using u{*byDigest_};
      if (byDigest_->Bind(1, digest).Step()) {
        s.result = Submission::Result::kKnown;
        s.id = byDigest_->Text(0);
        return s;
      }
    }
    {
      Using u{*waiting_};
      waiting_->Step();
      if (waiting_->Int(0) >= maxPending) {
        s.result = Submission::Result::kQueueFull;
        return s;
      }
    }
    insert_->Bind(1, id)
        .Bind(2, digest)
        .Bind(3, name)
        .Bind(4, recording)
        .Bind(5, nowMs)
        .Bind(6, int64_t{game})
        .Run();
    t.Commit();
    s.id = id;
    return s;
  }

  std::optional<Run> Find(const std::string& id) override {
    std::lock_guard lock(mutex_);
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

  std::optional<Job> Claim() {
    std::lock_guard lock(mutex_);
    Using u{*claim_};
    if (!claim_->Bind(1, lastClaimed_).Step()) return std::nullopt;
    lastClaimed_ = claim_->Int(0);
    return Job{claim_->Text(1), claim_->Blob(2), static_cast<int>(claim_->Int(3))};
  }

  void Finish(const Job& job, const Outcome& outcome, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Transaction t(*this);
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
    finish_->Bind(1, job.id)
        .Bind(2, v.status)
        .Bind(3, v.reason)
        .Bind(4, v.games.empty() ? std::string() : GamesJson(v.games))
        .Bind(5, nowMs)
        .Run();
    t.Commit();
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
      done = true;
    }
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

  // Brings the schema to kVersion. A store made before the schema had a
  // version is recognised by its columns.
  void Migrate() {
    int version = 0;
    {
      Transaction t(*this, false);
      if (Count("SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'") == 0) {
        if (Count("SELECT count(*) FROM sqlite_master WHERE name = 'runs'") > 0)
          version = Count("SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'game'") ? 2 : 1;
        Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
        Exec(("INSERT INTO schema_version VALUES (" + std::to_string(version) + ")").c_str());
      } else {
        version = Count("SELECT version FROM schema_version");
      }
      t.Commit();
    }
    if (version > kVersion) throw NewerSchema(version, kVersion);
    for (int step = version; step < kVersion; ++step) {
      Transaction t(*this, false);
      Exec(kSteps[step]);
      Exec(("UPDATE schema_version SET version = " + std::to_string(step + 1)).c_str());
      t.Commit();
    }
  }

  int Count(const char* sql) {
    Statement s(db_, sql);
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "error";
      sqlite3_free(error);
      throw StoreError("sqlite: " + why);
    }
  }

  std::mutex mutex_;
  int64_t lastClaimed_ = 0;  // the seq of the last run claimed by this process
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> begin_, commit_, rollback_, byDigest_, waiting_, insert_, find_,
      recording_, table_, claim_, finish_, addGame_, listedBy_;
};

class SqliteClaimer : public Claimer {
 public:
  explicit SqliteClaimer(SqliteStore& store) : store_(store) {}
  std::optional<Job> Claim() override { return store_.Claim(); }
  void Finish(const Job& job, const Outcome& outcome, int64_t nowMs) override {
    store_.Finish(job, outcome, nowMs);
  }

 private:
  SqliteStore& store_;
};

std::unique_ptr<Claimer> SqliteStore::NewClaimer() {
  return std::make_unique<SqliteClaimer>(*this);
}

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& file) {
  return std::make_unique<SqliteStore>(file);
}

}  // namespace board
