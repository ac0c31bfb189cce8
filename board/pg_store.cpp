// The store on a PostgreSQL server: the one shared store and queue of any
// number of board processes. A worker claims the oldest pending run with
// SELECT ... FOR UPDATE SKIP LOCKED and keeps its transaction open while it
// verifies, so a worker that dies gives its run back with its connection.
#include <libpq-fe.h>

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
  seq BIGSERIAL PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  digest TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  recording BYTEA NOT NULL,
  status TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  games TEXT NOT NULL DEFAULT '',
  submitted BIGINT NOT NULL,
  verified BIGINT NOT NULL DEFAULT 0);
CREATE INDEX runs_pending ON runs(seq) WHERE status = 'pending';
CREATE TABLE games (
  run_id TEXT NOT NULL REFERENCES runs(id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  scenario INTEGER NOT NULL,
  score INTEGER NOT NULL,
  speed INTEGER NOT NULL,
  verified BIGINT NOT NULL,
  PRIMARY KEY (run_id, game));
CREATE INDEX games_table ON games(scenario, score DESC, verified, run_id, game);
)",
    "ALTER TABLE runs ADD COLUMN game INTEGER NOT NULL DEFAULT 0",
    // One game, one entry: the digest of a listed game's play is unique, so
    // two boards finishing copies at once cannot both list it.
    R"(
ALTER TABLE games ADD COLUMN play TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX games_play ON games(play) WHERE play <> '';
)",
};
constexpr int kVersion = static_cast<int>(std::size(kSteps));

// A store made before the schema had a version, recognised by its columns.
const char* const kUnversioned = R"(
SELECT CASE WHEN to_regclass('runs') IS NULL THEN 0
            WHEN EXISTS (SELECT 1 FROM information_schema.columns
                         WHERE table_schema = current_schema() AND table_name = 'runs'
                           AND column_name = 'game') THEN 2
            ELSE 1 END)";

// The statements every connection prepares.
struct Prepared {
  const char* name;
  const char* sql;
};
const Prepared kStatements[] = {
    {"by_digest", "SELECT id FROM runs WHERE digest = $1"},
    {"pending", "SELECT count(*) FROM runs WHERE status = 'pending'"},
    {"insert",
     "INSERT INTO runs (id, digest, name, recording, status, submitted, game) "
     "VALUES ($1, $2, $3, $4, 'pending', $5, $6) ON CONFLICT (digest) DO NOTHING RETURNING id"},
    {"find",
     "SELECT id, name, status, reason, games, submitted, verified, game FROM runs WHERE id = $1"},
    {"recording", "SELECT recording FROM runs WHERE id = $1"},
    {"table",
     "SELECT run_id, name, game, score, scenario, speed, verified FROM games "
     "WHERE scenario = $1 ORDER BY score DESC, verified, run_id, game LIMIT $2"},
    // Rows with bytes come in binary: the game comes as text.
    {"claim",
     "SELECT id, recording, game::text FROM runs WHERE status = 'pending' ORDER BY seq LIMIT 1 "
     "FOR UPDATE SKIP LOCKED"},
    {"finish", "UPDATE runs SET status = $2, reason = $3, games = $4, verified = $5 WHERE id = $1"},
    {"add_game",
     "INSERT INTO games (run_id, game, name, scenario, score, speed, verified, play) "
     "SELECT id, $2, name, $3, $4, $5, $6, $7 FROM runs WHERE id = $1 "
     "ON CONFLICT DO NOTHING RETURNING run_id"},
    {"listed_by", "SELECT run_id FROM games WHERE play = $1"},
};

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType Status() const { return PQresultStatus(r_); }
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  std::vector<uint8_t> Bytes(int row, int col) const {
    const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col));
    return std::vector<uint8_t>(p, p + PQgetlength(r_, row, col));
  }
  int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }

 private:
  PGresult* r_;
};

// A parameter: text, or bytes sent as binary.
struct Param {
  Param(const std::string& s) : data(s.data()), size(static_cast<int>(s.size())) {}
  Param(const std::vector<uint8_t>& b)
      : data(reinterpret_cast<const char*>(b.data())),
        size(static_cast<int>(b.size())),
        binary(true) {}
  const char* data;
  int size;
  bool binary = false;
};

class Connection {
 public:
  // `prepare`: the statements, once the schema is there.
  explicit Connection(const std::string& conninfo, bool prepare = true)
      : conn_(PQconnectdb(conninfo.c_str()), &PQfinish) {
    if (PQstatus(conn_.get()) != CONNECTION_OK)
      throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()));
    if (!prepare) return;
    for (const Prepared& p : kStatements) {
      Result r(PQprepare(conn_.get(), p.name, p.sql, 0, nullptr));
      if (r.Status() != PGRES_COMMAND_OK) Fail();
    }
  }

  bool Broken() const { return PQstatus(conn_.get()) != CONNECTION_OK; }

  // A prepared statement; binaryResult for rows holding bytes.
  std::unique_ptr<Result> Exec(const char* name, std::initializer_list<Param> params,
                               bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      values.push_back(p.data);
      lengths.push_back(p.size);
      formats.push_back(p.binary ? 1 : 0);
    }
    PGresult* r = PQexecPrepared(conn_.get(), name, static_cast<int>(values.size()), values.data(),
                                 lengths.data(), formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType status = PQresultStatus(r);
    auto result = std::make_unique<Result>(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail();
    return result;
  }
  std::unique_ptr<Result> Plain(const std::string& sql) {
    auto r = std::make_unique<Result>(PQexec(conn_.get(), sql.c_str()));
    const ExecStatusType status = r->Status();
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail();
    return r;
  }

 private:
  [[noreturn]] void Fail() {
    throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()));
  }
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
    Connection c(conninfo_, false);
    // Boards starting together must not race on the schema.
    c.Plain("SELECT pg_advisory_lock(7231)");
    c.Plain("BEGIN");
    int version = 0;
    if (c.Plain("SELECT to_regclass('schema_version') IS NULL")->Text(0, 0) == "t") {
      version = static_cast<int>(c.Plain(kUnversioned)->Int(0, 0));
      c.Plain("CREATE TABLE schema_version (version INTEGER NOT NULL)");
      c.Plain("INSERT INTO schema_version VALUES (" + std::to_string(version) + ")");
    } else {
      version = static_cast<int>(c.Plain("SELECT version FROM schema_version")->Int(0, 0));
    }
    c.Plain("COMMIT");
    if (version > kVersion) throw NewerSchema(version, kVersion);
    for (int step = version; step < kVersion; ++step) {
      c.Plain("BEGIN");
      c.Plain(kSteps[step]);
      c.Plain("UPDATE schema_version SET version = " + std::to_string(step + 1));
      c.Plain("COMMIT");
    }
    c.Plain("SELECT pg_advisory_unlock(7231)");
  }

  Submission Submit(const std::string& id, const std::string& name, int game,
                    const std::string& digest, const std::vector<uint8_t>& recording, int64_t nowMs,
                    int64_t maxPending) override {
    Lease c(*this);
    Submission s;
    if (auto known = c->Exec("by_digest", {digest}); known->Rows() > 0) {
      s.result = Submission::Result::kKnown;
      s.id = known->Text(0, 0);
      return s;
    }
    if (c->Exec("pending", {})->Int(0, 0) >= maxPending) {
      s.result = Submission::Result::kQueueFull;
      return s;
    }
    const std::string now = std::to_string(nowMs);
    auto added = c->Exec("insert", {id, digest, name, recording, now, std::to_string(game)});
    if (added->Rows() > 0) {
      s.id = added->Text(0, 0);
      return s;
    }
    // Another board stored the same recording a moment ago.
    auto known = c->Exec("by_digest", {digest});
    if (known->Rows() == 0) throw StoreError("postgresql: the run vanished");
    s.result = Submission::Result::kKnown;
    s.id = known->Text(0, 0);
    return s;
  }

  std::optional<Run> Find(const std::string& id) override {
    Lease c(*this);
    auto r = c->Exec("find", {id});
    if (r->Rows() == 0) return std::nullopt;
    Run run;
    run.id = r->Text(0, 0);
    run.name = r->Text(0, 1);
    run.status = r->Text(0, 2);
    run.reason = r->Text(0, 3);
    run.games = GamesFromJson(r->Text(0, 4));
    run.submittedMs = r->Int(0, 5);
    run.verifiedMs = r->Int(0, 6);
    run.game = static_cast<int>(r->Int(0, 7));
    return run;
  }

  std::optional<std::vector<uint8_t>> Recording(const std::string& id) override {
    Lease c(*this);
    auto r = c->Exec("recording", {id}, true);
    if (r->Rows() == 0) return std::nullopt;
    return r->Bytes(0, 0);
  }

  std::vector<TableEntry> Table(int scenario, int limit) override {
    Lease c(*this);
    auto r = c->Exec("table", {std::to_string(scenario), std::to_string(limit)});
    std::vector<TableEntry> entries;
    for (int i = 0; i < r->Rows(); ++i) {
      entries.push_back({r->Text(i, 0), r->Text(i, 1), static_cast<int>(r->Int(i, 2)),
                         static_cast<int>(r->Int(i, 3)), static_cast<int>(r->Int(i, 4)),
                         static_cast<int>(r->Int(i, 5)), r->Int(i, 6)});
    }
    return entries;
  }

  std::unique_ptr<Claimer> NewClaimer() override;
  const std::string& Conninfo() const { return conninfo_; }

 private:
  // A connection of the pool for one call; a broken one is not given back.
  class Lease {
   public:
    explicit Lease(PostgresStore& s) : store_(s) {
      {
        std::lock_guard lock(store_.mutex_);
        if (!store_.idle_.empty()) {
          conn_ = std::move(store_.idle_.back());
          store_.idle_.pop_back();
        }
      }
      if (!conn_) conn_ = std::make_unique<Connection>(store_.conninfo_);
    }
    ~Lease() {
      if (conn_->Broken()) return;
      std::lock_guard lock(store_.mutex_);
      store_.idle_.push_back(std::move(conn_));
    }
    Connection* operator->() { return conn_.get(); }

   private:
    PostgresStore& store_;
    std::unique_ptr<Connection> conn_;
  };

  std::string conninfo_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

class PostgresClaimer : public Claimer {
 public:
  explicit PostgresClaimer(const std::string& conninfo) : conninfo_(conninfo) {}

  std::optional<Job> Claim() override {
    if (!conn_ || conn_->Broken()) conn_ = std::make_unique<Connection>(conninfo_);
    try {
      conn_->Plain("BEGIN");
      auto r = conn_->Exec("claim", {}, true);
      if (r->Rows() == 0) {
        conn_->Plain("COMMIT");
        return std::nullopt;
      }
      // The transaction stays open: the row stays locked until Finish.
      return Job{r->Text(0, 0), r->Bytes(0, 1), static_cast<int>(r->Int(0, 2))};
    } catch (const StoreError&) {
      conn_.reset();
      throw;
    }
  }

  void Finish(const Job& job, const Outcome& outcome, int64_t nowMs) override {
    try {
      const std::string now = std::to_string(nowMs);
      // A copy finished by another board at the same moment waits on the
      // unique index until that one commits, then finds it listed.
      const Verdict v = Judge(outcome, job.game, [&](size_t i) {
        const Game& g = outcome.games[i];
        if (conn_->Exec("add_game", {job.id, std::to_string(i + 1), std::to_string(g.scenario),
                                     std::to_string(g.score), std::to_string(g.speed), now,
                                     g.play})
                ->Rows() > 0)
          return std::string();
        auto by = conn_->Exec("listed_by", {g.play});
        if (by->Rows() == 0) throw StoreError("postgresql: a listed game vanished");
        return by->Text(0, 0);
      });
      conn_->Exec("finish", {job.id, v.status, v.reason,
                             v.games.empty() ? std::string() : GamesJson(v.games), now});
      conn_->Plain("COMMIT");
    } catch (const StoreError&) {
      conn_.reset();
      throw;
    }
  }

 private:
  std::string conninfo_;
  std::unique_ptr<Connection> conn_;
};

std::unique_ptr<Claimer> PostgresStore::NewClaimer() {
  return std::make_unique<PostgresClaimer>(conninfo_);
}

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace board
