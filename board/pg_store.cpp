// The store on a PostgreSQL server: the one shared store and queue of any
// number of board processes. A worker claims the oldest pending run with
// SELECT ... FOR UPDATE SKIP LOCKED and keeps its transaction open while it
// verifies, so a worker that dies gives its run back with its connection.
#include <libpq-fe.h>

#include <mutex>

#include "board/store.h"

namespace board {
namespace {

// Run at each start of a store, so every statement has to pass over what is already there. The
// UNIQUE digest is what the insert's ON CONFLICT rests on. The runs_pending index covers just the
// waiting runs, in the order they are claimed, and games_table has the sort order of the table
// query.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS runs (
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
CREATE INDEX IF NOT EXISTS runs_pending ON runs(seq) WHERE status = 'pending';
-- A store made before runs could name one game. Looked up first: ALTER
-- TABLE would wait for every claim under way, and hold up all boards.
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = current_schema() AND table_name = 'runs'
                   AND column_name = 'game') THEN
    ALTER TABLE runs ADD COLUMN game INTEGER NOT NULL DEFAULT 0;
  END IF;
END $$;
CREATE TABLE IF NOT EXISTS games (
  run_id TEXT NOT NULL REFERENCES runs(id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  scenario INTEGER NOT NULL,
  score INTEGER NOT NULL,
  speed INTEGER NOT NULL,
  verified BIGINT NOT NULL,
  PRIMARY KEY (run_id, game));
CREATE INDEX IF NOT EXISTS games_table ON games(scenario, score DESC, verified, run_id, game);
)";

// The statements every connection prepares.
struct Prepared {
  const char* name;
  const char* sql;
};
// The $ numbers follow the order of the values given to Exec. The insert returns no row when the
// digest is already stored, which is how Submit notices it. add_game copies name and verified from
// the run's own row, so it has to come after finish.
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
     "INSERT INTO games (run_id, game, name, scenario, score, speed, verified) "
     "SELECT id, $2, name, $3, $4, $5, verified FROM runs WHERE id = $1"},
};

// Owns one libpq result and clears it once; a copy would clear it a second time, hence no copying.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType Status() const { return PQresultStatus(r_); }
  int Rows() const { return PQntuples(r_); }
  // Takes the length from libpq rather than looking for a closing zero. An SQL NULL comes out as
  // an empty string.
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  // Needs a result asked for in binary; in text form the server sends bytea escaped, not as the
  // raw bytes.
  std::vector<uint8_t> Bytes(int row, int col) const {
    const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col));
    return std::vector<uint8_t>(p, p + PQgetlength(r_, row, col));
  }
  // Reads decimal text, so an integer column of a binary result cannot be read with it unless the
  // query casts it.
  int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }

 private:
  PGresult* r_;
};

// A parameter: text, or bytes sent as binary.
struct Param {
  // Converts implicitly, so that calls can list plain strings and vectors. It keeps a pointer and
  // no copy: the value has to live until Exec returns, which temporaries in the call's own list
  // do.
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
    // libpq hands back a handle even when connecting fails. The member already owns it here, so
    // the throw closes it too.
    if (PQstatus(conn_.get()) != CONNECTION_OK)
      throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()));
    // Preparing a statement fails while its tables are missing, so the connection that creates
    // them stops here.
    if (!prepare) return;
    for (const Prepared& p : kStatements) {
      Result r(PQprepare(conn_.get(), p.name, p.sql, 0, nullptr));
      if (r.Status() != PGRES_COMMAND_OK) Fail();
    }
  }

  // Tells what the client side has noticed so far, without asking the server: a lost connection
  // shows after an exchange has failed.
  bool Broken() const { return PQstatus(conn_.get()) != CONNECTION_OK; }

  // A prepared statement; binaryResult for rows holding bytes.
  std::unique_ptr<Result> Exec(const char* name, std::initializer_list<Param> params,
                               bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      // libpq ignores the length of a text value and reads up to the closing zero, which
      // std::string's data() has. For binary values the length counts.
      values.push_back(p.data);
      lengths.push_back(p.size);
      formats.push_back(p.binary ? 1 : 0);
    }
    PGresult* r = PQexecPrepared(conn_.get(), name, static_cast<int>(values.size()), values.data(),
                                 lengths.data(), formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType status = PQresultStatus(r);
    // The result gets its owner before the status is judged, so it is cleared when Fail throws.
    auto result = std::make_unique<Result>(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail();
    return result;
  }
  // Takes no parameters, but the text may hold several statements, as the schema does.
  void Plain(const char* sql) {
    Result r(PQexec(conn_.get(), sql));
    const ExecStatusType status = r.Status();
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()));
  }
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

// Calls borrow a connection from a pool, so several threads can use one store at once. Claimers
// stay out of the pool, since each keeps a transaction open on a connection of its own.
class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
    Connection c(conninfo_, false);
    // Boards starting together must not race on the schema.
    c.Plain("SELECT pg_advisory_lock(7231)");
    c.Plain(kSchema);
    c.Plain("SELECT pg_advisory_unlock(7231)");
  }

  // The digest is looked up before the queue is counted, so a recording sent again gets its old id
  // even when the queue is full. For a new run `result` keeps its default value.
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
    // A run not yet verified, or refused, has an empty games text and so gets an empty list.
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
    // The rows come sorted: of two games with 500 points the one verified earlier stands first.
    // The braces fill TableEntry by position, so the query's columns and its fields have to stay
    // in step.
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
    // The lock covers just the look into the pool. Connecting can take long and happens outside
    // it, so that other calls are not held up. The pool grows to as many connections as were on
    // loan at once.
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
      // A broken connection stays in conn_ and is closed with the lease, so a later call opens a
      // new one.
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
  // Guards idle_; a connection on loan belongs to its lease alone and needs no lock.
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Serves one worker, one job at a time: Claim opens a transaction and Finish has to close it on
// the same connection, because the row lock belongs to that transaction.
class PostgresClaimer : public Claimer {
 public:
  explicit PostgresClaimer(const std::string& conninfo) : conninfo_(conninfo) {}

  std::optional<Job> Claim() override {
    // A connection lost since the last job is replaced here.
    if (!conn_ || conn_->Broken()) conn_ = std::make_unique<Connection>(conninfo_);
    try {
      conn_->Plain("BEGIN");
      // Asked for in binary so that the recording arrives as raw bytes; text columns look the same
      // in both forms.
      auto r = conn_->Exec("claim", {}, true);
      if (r->Rows() == 0) {
        // With nothing to claim the transaction is closed at once, so the next Claim can begin its
        // own.
        conn_->Plain("COMMIT");
        return std::nullopt;
      }
      // The transaction stays open: the row stays locked until Finish.
      return Job{r->Text(0, 0), r->Bytes(0, 1), static_cast<int>(r->Int(0, 2))};
    } catch (const StoreError&) {
      // Closing the connection makes the server roll back, so the run is still pending and free
      // for any worker.
      conn_.reset();
      throw;
    }
  }

  // Call it with the job Claim last returned. The status and the listed games are written in the
  // claim's transaction, so readers see all of them or none.
  void Finish(const Job& job, const Outcome& outcome, int64_t nowMs) override {
    try {
      conn_->Exec(
          "finish",
          {job.id, std::string(outcome.verified ? "verified" : "refused"), outcome.reason,
           outcome.verified ? GamesJson(outcome.games) : std::string(), std::to_string(nowMs)});
      if (outcome.verified) {
        for (size_t i = 0; i < outcome.games.size(); ++i) {
          const Game& g = outcome.games[i];
          // Games are numbered from 1 by their place in the run, and one left out leaves its
          // number unused: if the second of three is not listed, the others are stored as 1 and 3.
          if (!Listed(g, static_cast<int>(i + 1), job.game)) continue;
          conn_->Exec("add_game", {job.id, std::to_string(i + 1), std::to_string(g.scenario),
                                   std::to_string(g.score), std::to_string(g.speed)});
        }
      }
      // Makes the outcome visible and releases the row's lock in one step.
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

// Stands down here because make_unique needs the whole PostgresClaimer, which is defined after the
// store.
std::unique_ptr<Claimer> PostgresStore::NewClaimer() {
  return std::make_unique<PostgresClaimer>(conninfo_);
}

}  // namespace

// Connects at once to set up the schema, so a server that cannot be reached shows here as a
// StoreError.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace board
