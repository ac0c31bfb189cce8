// The store on a PostgreSQL server: the one shared store and queue of any
// number of board processes. A claim is a lease written by one short
// statement (... FOR UPDATE SKIP LOCKED ... RETURNING); the replay runs
// outside any transaction, and its outcome is committed only while the
// lease is still the claimer's, so a board that dies or is cut off holds
// its runs no longer than the lease. Connections come from a bounded pool,
// and every statement has a deadline on the board's side as well as the
// server's, so a board cut off from the server fails within seconds
// instead of waiting on TCP.
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <random>

#include "board/clock.h"
#include "board/renewal.h"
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
    // Claims by lease with counted attempts; refusals that may pass; the
    // refused bytes kept per address; the queue's size in a counter spread
    // over a few rows, so that submissions do not queue on one.
    R"(
ALTER TABLE runs ADD COLUMN owner TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN lease BIGINT NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN passing BOOLEAN NOT NULL DEFAULT false;
ALTER TABLE runs ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0;
UPDATE runs SET bytes = octet_length(recording) WHERE status = 'refused';
CREATE INDEX runs_kept ON runs(verified) WHERE status = 'refused' AND bytes > 0;
CREATE INDEX runs_kept_by ON runs(address) WHERE status = 'refused' AND bytes > 0;
CREATE TABLE queue (slot INTEGER PRIMARY KEY, pending BIGINT NOT NULL);
INSERT INTO queue SELECT s, 0 FROM generate_series(0, 15) s;
UPDATE queue SET pending = (SELECT count(*) FROM runs WHERE status = 'pending') WHERE slot = 0;
)",
    kClockTables,
};
constexpr int kSlots = 16;  // the rows of the queue's counter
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
    {"by_digest", "SELECT id, status, passing::text FROM runs WHERE digest = $1"},
    {"queue_size", "SELECT sum(pending)::bigint FROM queue"},
    {"kept_by",
     "SELECT coalesce(sum(bytes), 0)::bigint FROM runs "
     "WHERE status = 'refused' AND bytes > 0 AND address = $1"},
    {"insert",
     "WITH added AS ("
     "  INSERT INTO runs (id, digest, name, recording, status, submitted, game, address, bytes) "
     "  VALUES ($1, $2, $3, $4, 'pending', $5, $6, $7, $8) ON CONFLICT (digest) DO NOTHING "
     "  RETURNING id), "
     "counted AS (UPDATE queue SET pending = pending + (SELECT count(*) FROM added) "
     "  WHERE slot = $9) "
     "SELECT id FROM added"},
    // A run refused for a passing reason, sent again.
    {"retake",
     "WITH again AS ("
     "  UPDATE runs SET status = 'pending', reason = '', games = '', owner = '', lease = 0, "
     "    attempts = 0, passing = false, submitted = $2, verified = 0, recording = $3, bytes = $4 "
     "  WHERE id = $1 AND status = 'refused' AND passing RETURNING id), "
     "counted AS (UPDATE queue SET pending = pending + (SELECT count(*) FROM again) "
     "  WHERE slot = $5) "
     "SELECT id FROM again"},
    {"find",
     "SELECT id, name, status, reason, games, submitted, verified, game FROM runs WHERE id = $1"},
    {"recording", "SELECT recording FROM runs WHERE id = $1 AND octet_length(recording) > 0"},
    {"table",
     "SELECT run_id, name, game, score, scenario, speed, verified FROM games "
     "WHERE scenario = $1 ORDER BY score DESC, verified, run_id, game LIMIT $2"},
    // Rows with bytes come in binary: the numbers come as text.
    {"claim",
     "WITH next AS ("
     "  SELECT seq FROM runs WHERE status = 'pending' AND lease <= $1 ORDER BY seq LIMIT 1 "
     "  FOR UPDATE SKIP LOCKED) "
     "UPDATE runs SET owner = $2, lease = $3, attempts = runs.attempts + 1 FROM next "
     "WHERE runs.seq = next.seq "
     "RETURNING runs.id, runs.recording, runs.game::text, runs.attempts::text"},
    {"give_up",
     "WITH gone AS ("
     "  UPDATE runs SET status = 'refused', reason = 'could not be verified', passing = true, "
     "    verified = $3, owner = '', lease = 0, bytes = octet_length(recording) "
     "  WHERE id = $1 AND owner = $2 AND status = 'pending' RETURNING id), "
     "counted AS (UPDATE queue SET pending = pending - (SELECT count(*) FROM gone) "
     "  WHERE slot = $4) "
     "SELECT id FROM gone"},
    {"renew",
     "UPDATE runs SET lease = $1 "
     "WHERE owner = ANY($2::text[]) AND status = 'pending' AND lease > $3"},
    {"requeue",
     "UPDATE runs SET owner = '', lease = $4 "
     "WHERE id = $1 AND owner = $2 AND attempts = $3 AND status = 'pending' RETURNING id"},
    {"hold",
     "SELECT id FROM runs WHERE id = $1 AND owner = $2 AND attempts = $3 AND status = 'pending' "
     "FOR UPDATE"},
    {"finish",
     "UPDATE runs SET status = $2, reason = $3, games = $4, verified = $5, owner = '', "
     "lease = 0, passing = $6, bytes = CASE WHEN $2 = 'refused' THEN octet_length(recording) "
     "ELSE 0 END WHERE id = $1"},
    {"done", "UPDATE queue SET pending = pending - 1 WHERE slot = $1"},
    {"add_game",
     "INSERT INTO games (run_id, game, name, scenario, score, speed, verified, play) "
     "SELECT id, $2, name, $3, $4, $5, $6, $7 FROM runs WHERE id = $1 "
     "ON CONFLICT DO NOTHING RETURNING run_id"},
    {"listed_by", "SELECT run_id FROM games WHERE play = $1"},
    // The recordings of runs refused longer ago than the retention period,
    // a bounded batch at a time.
    {"purge",
     "UPDATE runs SET recording = ''::bytea, bytes = 0 WHERE seq IN ("
     "  SELECT seq FROM runs WHERE status = 'refused' AND bytes > 0 AND verified < $1 "
     "  ORDER BY verified LIMIT 500)"},
    {"issue", "INSERT INTO sessions (token, issued) VALUES ($1, $2)"},
    {"forget", "DELETE FROM sessions WHERE issued < $1"},
    {"spend",
     "UPDATE sessions SET spent_by = $2 WHERE token = $1 AND issued >= $3 "
     "AND spent_by IN ('', $2) RETURNING issued::text"},
    {"token_known", "SELECT 1 FROM sessions WHERE token = $1 AND issued >= $2"},
    {"clock_game",
     "INSERT INTO clocked_games (run_id, game) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
    {"mark_run",
     "INSERT INTO run_marks (run_id, mark) VALUES ($1, $2) "
     "ON CONFLICT (run_id) DO UPDATE SET mark = excluded.mark"},
    {"mark_of", "SELECT mark FROM run_marks WHERE run_id = $1"},
    {"listing",
     "SELECT g.run_id, g.name, g.game, g.score, g.scenario, g.speed, g.verified, "
     "(c.run_id IS NOT NULL)::int, coalesce(m.mark, '') FROM games g "
     "LEFT JOIN clocked_games c ON c.run_id = g.run_id AND c.game = g.game "
     "LEFT JOIN run_marks m ON m.run_id = g.run_id "
     "WHERE g.scenario = $1 AND ($3::int = 0 OR c.run_id IS NOT NULL) "
     "AND ($4::text = '' OR m.mark = $4::text) "
     "ORDER BY g.score DESC, g.verified, g.run_id, g.game LIMIT $2"},
};

using Clock = std::chrono::steady_clock;

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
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
  Param(const std::vector<uint8_t>& b) : Param(std::span<const uint8_t>(b)) {}
  Param(std::span<const uint8_t> b)
      : data(reinterpret_cast<const char*>(b.data())),
        size(static_cast<int>(b.size())),
        binary(true) {}
  const char* data;
  int size;
  bool binary = false;
};

// Whether an error may pass: the link, the server's resources, a timeout,
// a conflict of transactions, the server shutting down.
bool Passing(PGconn* conn, const PGresult* r) {
  if (PQstatus(conn) != CONNECTION_OK) return true;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return true;
  const std::string c(state, 2);
  return c == "08" || c == "40" || c == "53" || c == "57" || c == "58" ||
         std::string(state) == "55P03";
}

class Connection {
 public:
  // `waitMs`: how long a statement may take, here and on the server.
  // `prepare`: the statements, once the schema is there.
  Connection(const std::string& conninfo, int64_t waitMs, bool prepare)
      : conn_(nullptr, &PQfinish), waitMs_(waitMs) {
    const std::string seconds = std::to_string(std::max<int64_t>(2, (waitMs + 999) / 1000));
    const std::string options = "-c statement_timeout=" + std::to_string(waitMs);
    const std::string userTimeout = std::to_string(std::max<int64_t>(waitMs * 5, 10000));
    // Ours first: what the connection string says itself wins.
    const char* keys[] = {"connect_timeout",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "options",
                          "dbname",
                          nullptr};
    const char* values[] = {
        seconds.c_str(),  "1",    "10", "5", "3", userTimeout.c_str(), options.c_str(),
        conninfo.c_str(), nullptr};
    // Connected without blocking, within the same deadline as a statement
    // (connect_timeout counts whole seconds, from 2).
    conn_.reset(PQconnectStartParams(keys, values, 1));
    if (!conn_) throw StoreError("postgresql: out of memory", true);
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING; state != PGRES_POLLING_OK;
         state = PQconnectPoll(conn_.get())) {
      if (state == PGRES_POLLING_FAILED || PQstatus(conn_.get()) == CONNECTION_BAD)
        throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()), true);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        throw StoreError("postgresql: no connection within " + std::to_string(waitMs) + " ms",
                         true);
      pollfd p{PQsocket(conn_.get()),
               static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
      if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
        throw StoreError("postgresql: cannot wait for the connection", true);
    }
    if (!prepare) return;
    for (const Prepared& p : kStatements) {
      if (!PQsendPrepare(conn_.get(), p.name, p.sql, 0, nullptr)) Fail(nullptr);
      Await(waitMs_);
    }
  }

  bool Broken() const { return broken_ || PQstatus(conn_.get()) != CONNECTION_OK; }
  void Break() { broken_ = true; }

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
    if (!PQsendQueryPrepared(conn_.get(), name, static_cast<int>(values.size()), values.data(),
                             lengths.data(), formats.data(), binaryResult ? 1 : 0))
      Fail(nullptr);
    return Await(waitMs_);
  }
  // SQL text of the board's own; `waitMs` 0 for the default deadline.
  std::unique_ptr<Result> Plain(const std::string& sql, int64_t waitMs = 0) {
    if (!PQsendQuery(conn_.get(), sql.c_str())) Fail(nullptr);
    return Await(waitMs ? waitMs : waitMs_);
  }

 private:
  // The statement's result (the last of several), within the deadline.
  std::unique_ptr<Result> Await(int64_t waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_ptr<Result> last;
    for (;;) {
      while (PQisBusy(conn_.get())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          broken_ = true;  // what comes later belongs to no one
          throw StoreError("postgresql: no answer within " + std::to_string(waitMs) + " ms", true);
        }
        pollfd p{PQsocket(conn_.get()), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) Fail(nullptr);
        if (!PQconsumeInput(conn_.get())) Fail(nullptr);
      }
      PGresult* r = PQgetResult(conn_.get());
      if (!r) break;
      const ExecStatusType status = PQresultStatus(r);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        Result failed(r);
        // Read to the end, so that the connection could be used again.
        while (PGresult* rest = PQgetResult(conn_.get())) PQclear(rest);
        Fail(r);
      }
      last = std::make_unique<Result>(r);
    }
    if (!last) Fail(nullptr);
    return last;
  }

  [[noreturn]] void Fail(const PGresult* r) {
    broken_ = true;
    throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_.get()),
                     Passing(conn_.get(), r));
  }

  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
  int64_t waitMs_;
  bool broken_ = false;
};

// The board's connections: at most `connections` open, those idle for a
// while closed; a call waits a bounded time for one.
class Pool {
 public:
  Pool(std::string conninfo, const StoreOptions& options)
      : conninfo_(std::move(conninfo)), max_(options.connections), waitMs_(options.waitMs) {}

  std::unique_ptr<Connection> Take() {
    std::vector<std::unique_ptr<Connection>> closing;  // closed outside the lock
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
    for (;;) {
      const auto now = Clock::now();
      while (!idle_.empty() && now - idle_.front().second > kIdle) {
        closing.push_back(std::move(idle_.front().first));
        idle_.erase(idle_.begin());
        --open_;
      }
      if (!idle_.empty()) {
        auto c = std::move(idle_.back().first);
        idle_.pop_back();
        return c;
      }
      if (open_ < max_) {
        ++open_;
        lock.unlock();
        try {
          return std::make_unique<Connection>(conninfo_, waitMs_, true);
        } catch (...) {
          Closed();
          throw;
        }
      }
      if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
          open_ >= max_)
        throw StoreError(
            "postgresql: all " + std::to_string(max_) + " connections of the board are busy", true);
    }
  }

  void Give(std::unique_ptr<Connection> c) {
    if (c->Broken()) {
      c.reset();
      return Closed();
    }
    std::lock_guard lock(mutex_);
    idle_.emplace_back(std::move(c), Clock::now());
    wake_.notify_one();
  }

 private:
  static constexpr auto kIdle = std::chrono::seconds(30);
  void Closed() {
    std::lock_guard lock(mutex_);
    --open_;
    wake_.notify_one();
  }

  const std::string conninfo_;
  const int max_;
  const int64_t waitMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int open_ = 0;
  std::vector<std::pair<std::unique_ptr<Connection>, Clock::time_point>> idle_;  // oldest first
};

// A connection of the pool for one call. One left by an exception may be
// inside a transaction: it is closed, not given back.
class Use {
 public:
  explicit Use(Pool& pool) : pool_(pool), conn_(pool.Take()) {}
  ~Use() {
    if (std::uncaught_exceptions() > exceptions_) conn_->Break();
    pool_.Give(std::move(conn_));
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Connection* operator->() { return conn_.get(); }

 private:
  Pool& pool_;
  std::unique_ptr<Connection> conn_;
  const int exceptions_ = std::uncaught_exceptions();
};

// A row of the queue's counter; any will do.
std::string Slot() {
  thread_local std::minstd_rand random(std::random_device{}());
  return std::to_string(random() % kSlots);
}

class PostgresStore : public Store {
 public:
  PostgresStore(std::string conninfo, const StoreOptions& options)
      : options_(options),
        pool_(conninfo, options),
        renewal_(options.leaseMs / 3, options.holdMs,
                 [this](const std::vector<std::string>& owners, int64_t now) {
                   std::string list = "{";  // the owners are hexadecimal
                   for (const std::string& o : owners) list += (list.size() > 1 ? "," : "") + o;
                   Use c(pool_);
                   c->Exec("renew", {std::to_string(now + options_.leaseMs), list + "}",
                                     std::to_string(now)});
                 }) {
    Connection c(conninfo, options.waitMs, false);
    c.Plain("SET statement_timeout = 0");
    constexpr int64_t kMigrating = 3'600'000;  // a step over a large store may take long
    // Boards starting together must not race on the schema.
    c.Plain("SELECT pg_advisory_lock(7231)", kMigrating);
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
      c.Plain(kSteps[step], kMigrating);
      c.Plain("UPDATE schema_version SET version = " + std::to_string(step + 1));
      c.Plain("COMMIT");
    }
    c.Plain("SELECT pg_advisory_unlock(7231)");
  }

  Submission Submit(const std::string& id, const std::string& name, int game,
                    const std::string& digest, std::span<const uint8_t> recording, int64_t nowMs,
                    int64_t maxPending, const std::string& address) override {
    Use c(pool_);
    Submission s;
    const std::string now = std::to_string(nowMs), bytes = std::to_string(recording.size());
    if (auto known = c->Exec("by_digest", {digest}); known->Rows() > 0) {
      s.id = known->Text(0, 0);
      s.result = Submission::Result::kKnown;
      if (known->Text(0, 1) != "refused" || known->Text(0, 2) != "true") return s;
      if (c->Exec("queue_size", {})->Int(0, 0) >= maxPending) {
        s.result = Submission::Result::kQueueFull;
        return s;
      }
      if (c->Exec("retake", {s.id, now, recording, bytes, Slot()})->Rows() > 0)
        s.result = Submission::Result::kAdded;
      return s;
    }
    if (!address.empty() &&
        c->Exec("kept_by", {address})->Int(0, 0) >= options_.refusedBytesPerAddress) {
      s.result = Submission::Result::kRefusedTooMuch;
      return s;
    }
    if (c->Exec("queue_size", {})->Int(0, 0) >= maxPending) {
      s.result = Submission::Result::kQueueFull;
      return s;
    }
    auto added = c->Exec(
        "insert", {id, digest, name, recording, now, std::to_string(game), address, bytes, Slot()});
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
    Use c(pool_);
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
    Use c(pool_);
    auto r = c->Exec("recording", {id}, true);
    if (r->Rows() == 0) return std::nullopt;
    return r->Bytes(0, 0);
  }

  QueueState Queue() override {
    Use c(pool_);
    // The queue's counter, and its oldest run by the pending index's order.
    auto r = c->Plain(
        "SELECT (SELECT coalesce(sum(pending), 0)::bigint FROM queue), coalesce((SELECT submitted "
        "FROM runs WHERE status = 'pending' ORDER BY seq LIMIT 1), 0)");
    return {r->Int(0, 0), r->Int(0, 1)};
  }

  std::vector<TableEntry> Table(int scenario, int limit) override {
    Use c(pool_);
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

  void IssueToken(const std::string& token, int64_t nowMs) override {
    Use c(pool_);
    c->Exec("issue", {token, std::to_string(nowMs)});
    // Tokens a day old are of no run any more.
    int64_t last = lastTokenSweep_.load();
    if (nowMs - last >= 60000 && lastTokenSweep_.compare_exchange_strong(last, nowMs))
      c->Exec("forget", {std::to_string(nowMs - int64_t{24} * 3600 * 1000)});
  }

  TokenSpend SpendToken(const std::string& token, const std::string& runId,
                        int64_t oldestMs) override {
    Use c(pool_);
    TokenSpend spend;
    const std::string oldest = std::to_string(oldestMs);
    if (auto r = c->Exec("spend", {token, runId, oldest}); r->Rows() > 0) {
      spend.result = TokenSpend::Result::kSpent;
      spend.issuedMs = r->Int(0, 0);
    } else if (c->Exec("token_known", {token, oldest})->Rows() > 0) {
      spend.result = TokenSpend::Result::kUsed;
    }
    return spend;
  }

  void ClockGames(const std::string& runId, const std::vector<int>& games) override {
    Use c(pool_);
    for (const int game : games) c->Exec("clock_game", {runId, std::to_string(game)});
  }

  void MarkRun(const std::string& runId, const std::string& mark) override {
    Use c(pool_);
    c->Exec("mark_run", {runId, mark});
  }

  std::string MarkOf(const std::string& runId) override {
    Use c(pool_);
    auto r = c->Exec("mark_of", {runId});
    return r->Rows() > 0 ? r->Text(0, 0) : std::string();
  }

  std::vector<TableEntry> Listing(const TableQuery& q) override {
    Use c(pool_);
    auto r = c->Exec("listing", {std::to_string(q.scenario), std::to_string(q.limit),
                                 std::string(q.clockedOnly ? "1" : "0"), q.mark});
    std::vector<TableEntry> entries;
    for (int i = 0; i < r->Rows(); ++i) {
      TableEntry e{r->Text(i, 0),
                   r->Text(i, 1),
                   static_cast<int>(r->Int(i, 2)),
                   static_cast<int>(r->Int(i, 3)),
                   static_cast<int>(r->Int(i, 4)),
                   static_cast<int>(r->Int(i, 5)),
                   r->Int(i, 6)};
      e.clocked = r->Int(i, 7) != 0;
      e.mark = r->Text(i, 8);
      entries.push_back(std::move(e));
    }
    return entries;
  }

  // Deletes the recordings past the retention period, once a minute.
  void Sweep(int64_t nowMs) {
    int64_t last = lastSweep_.load();
    if (nowMs - last < 60000 || !lastSweep_.compare_exchange_strong(last, nowMs)) return;
    Use c(pool_);
    c->Exec("purge", {std::to_string(nowMs - options_.retentionMs)});
  }

  const StoreOptions options_;
  Pool pool_;
  Renewal renewal_;  // after the pool, which it uses

 private:
  std::atomic<int64_t> lastSweep_{INT64_MIN / 2};
  std::atomic<int64_t> lastTokenSweep_{INT64_MIN / 2};
};

// However a finish ends, its lease is no longer renewed.
struct Released {
  Renewal& renewal;
  const std::string& owner;
  ~Released() { renewal.Release(owner); }
};

class PostgresClaimer : public Claimer {
 public:
  explicit PostgresClaimer(PostgresStore& store) : store_(store), owner_(NewLeaseOwner()) {}

  std::optional<Job> Claim(int64_t nowMs) override {
    store_.Sweep(nowMs);
    const std::string now = std::to_string(nowMs);
    const std::string until = std::to_string(nowMs + store_.options_.leaseMs);
    // Runs whose attempts are spent are refused on the way.
    for (int i = 0; i < 16; ++i) {
      Use c(store_.pool_);
      auto r = c->Exec("claim", {now, owner_, until}, true);
      if (r->Rows() == 0) return std::nullopt;
      Job job{r->Text(0, 0), r->Bytes(0, 1), static_cast<int>(r->Int(0, 2)),
              static_cast<int>(r->Int(0, 3))};
      if (job.attempt <= store_.options_.maxAttempts) {
        store_.renewal_.Hold(owner_);
        return job;
      }
      c->Exec("give_up", {job.id, owner_, now, Slot()});
    }
    return std::nullopt;
  }

  bool Finish(const Job& job, const Outcome& outcome, int64_t nowMs) override {
    const StoreOptions& o = store_.options_;
    const std::string attempt = std::to_string(job.attempt), now = std::to_string(nowMs);
    Released released{store_.renewal_, owner_};
    Use c(store_.pool_);
    if (!outcome.verified && outcome.passing && job.attempt < o.maxAttempts) {
      const std::string again = std::to_string(nowMs + o.retryMs * job.attempt);
      return c->Exec("requeue", {job.id, owner_, attempt, again})->Rows() > 0;
    }
    c->Plain("BEGIN");
    if (c->Exec("hold", {job.id, owner_, attempt})->Rows() == 0) {
      c->Plain("ROLLBACK");
      return false;
    }
    // A copy finished by another board at the same moment waits on the
    // unique index until that one commits, then finds it listed.
    const Verdict v = Judge(outcome, job.game, [&](size_t i) {
      const Game& g = outcome.games[i];
      if (c->Exec("add_game", {job.id, std::to_string(i + 1), std::to_string(g.scenario),
                               std::to_string(g.score), std::to_string(g.speed), now, g.play})
              ->Rows() > 0)
        return std::string();
      auto by = c->Exec("listed_by", {g.play});
      if (by->Rows() == 0) throw StoreError("postgresql: a listed game vanished", true);
      return by->Text(0, 0);
    });
    c->Exec("finish",
            {job.id, v.status, v.reason, v.games.empty() ? std::string() : GamesJson(v.games), now,
             std::string(!outcome.verified && outcome.passing ? "true" : "false")});
    c->Exec("done", {Slot()});
    c->Plain("COMMIT");
    return true;
  }

 private:
  PostgresStore& store_;
  const std::string owner_;
};

std::unique_ptr<Claimer> PostgresStore::NewClaimer() {
  return std::make_unique<PostgresClaimer>(*this);
}

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const StoreOptions& options) {
  return std::make_unique<PostgresStore>(conninfo, options);
}

}  // namespace board
