// The two stores keep the same promises: a run is stored once, the queue
// has a bound, claims never meet, a claim left unfinished comes back, and
// the table is best first with ties by earlier verification. Concurrent
// submissions are each answered once committed (SQLite groups them).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include "board/group_commit.h"
#include "board/store.h"

namespace {

namespace fs = std::filesystem;
using board::Submission;

// Takes its length from the string, so zero bytes inside it are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A TCP relay on 127.0.0.1 to a port there, which can be cut as a network
// is: nothing passes, nothing is closed, until it is mended.
class Link {
 public:
  explicit Link(int target) : target_(target) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("the link cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Relay(); });
  }
  ~Link() {
    stop_ = true;
    thread_.join();
    for (auto [a, b] : pairs_) close(a), close(b);
    close(listener_);
  }
  int Port() const { return port_; }
  void Cut(bool cut) { cut_ = cut; }

 private:
  void Relay() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      if (!cut_)
        for (auto [a, b] : pairs_) fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::set<size_t> closed;
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const auto [a, b] = pairs_[(i - 1) / 2];
        const int from = fds[i].fd, to = from == a ? b : a;
        char buffer[65536];
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0 || send(to, buffer, n, MSG_NOSIGNAL) != n) closed.insert((i - 1) / 2);
      }
      for (auto i = closed.rbegin(); i != closed.rend(); ++i) {
        close(pairs_[*i].first);
        close(pairs_[*i].second);
        pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*i));
      }
      if (fds[0].revents & POLLIN) Accept();
    }
  }
  void Accept() {
    const int in = accept(listener_, nullptr, nullptr);
    if (in < 0) return;
    const int out = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(target_));
    if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(in);
      close(out);
      return;
    }
    pairs_.emplace_back(in, out);
  }

  const int target_;
  int listener_ = -1, port_ = 0;
  std::vector<std::pair<int, int>> pairs_;  // the relay's thread's only
  std::atomic<bool> cut_{false}, stop_{false};
  std::thread thread_;
};

// The store named by the parameter, empty.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      dir_ = fs::path(::testing::TempDir()) / ("board_store_" + std::to_string(getpid()));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      where_ = (dir_ / "board.sqlite").string();
    } else {
      const char* base = std::getenv("GRIMBLE_BOARD_POSTGRES");
      if (!base) GTEST_SKIP() << "no PostgreSQL cluster (./test.sh starts one)";
      // ctest runs the cases side by side: each has a database of its own.
      base_ = base;
      database_ = "board_store_" + std::to_string(getpid());
      Admin("DROP DATABASE IF EXISTS " + database_);
      Admin("CREATE DATABASE " + database_);
      where_ = base_ + database_;
    }
    store_ = board::OpenStore(where_);
  }
  void TearDown() override {
    store_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
    if (!database_.empty()) Admin("DROP DATABASE IF EXISTS " + database_);
  }
  void Admin(const std::string& sql) {
    PGconn* c = PQconnectdb((base_ + "postgres").c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  }
  // SQL straight on the store, beside the board.
  void Raw(const std::string& sql) {
    if (GetParam() == "sqlite") {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(where_.c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
          << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
      return;
    }
    PGconn* c = PQconnectdb(where_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  }
  // The store's place emptied.
  void Empty() {
    store_.reset();
    if (GetParam() == "sqlite") {
      fs::remove_all(dir_);
      fs::create_directories(dir_);
    } else {
      Admin("DROP DATABASE IF EXISTS " + database_);
      Admin("CREATE DATABASE " + database_);
    }
  }
  Submission Add(const std::string& id, const std::string& recording, int64_t max = 100,
                 int game = 0) {
    return store_->Submit(id, "N" + id.substr(0, 3), game, "digest-" + recording, Bytes(recording),
                          1000, max);
  }
  static board::Outcome Verified(std::vector<int> scores) {
    board::Outcome o;
    o.verified = true;
    for (int s : scores) o.games.push_back({1, s, 5, {5}, true, 100});
    return o;
  }

  fs::path dir_;
  std::string base_, database_;
  // Kept so that a test can open the same store a second time.
  std::string where_;
  std::unique_ptr<board::Store> store_;
};

TEST_P(StoreTest, StoresARunOnceAndKeepsItsBytes) {
  // The length is given because the text has a zero byte, at which a plain C string would end: 5 +
  // 3 + 10 = 18 bytes.
  const std::string bytes("GWREC\0\x01\xff odd bytes", 18);
  EXPECT_EQ(Add("aaaa000000000001", bytes).result, Submission::Result::kAdded);
  // The second try brings a new id with the same recording. The answer carries the first id, and
  // the lookup of the new one below finds nothing.
  const Submission again = Add("aaaa000000000002", bytes);
  EXPECT_EQ(again.result, Submission::Result::kKnown);
  EXPECT_EQ(again.id, "aaaa000000000001");
  EXPECT_EQ(store_->Recording("aaaa000000000001"), Bytes(bytes));
  EXPECT_FALSE(store_->Recording("aaaa000000000002"));
  const auto run = store_->Find("aaaa000000000001");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, "pending");
  EXPECT_EQ(run->name, "Naaa");
  EXPECT_EQ(run->submittedMs, 1000);
  // A name is data, never SQL.
  const std::string name = "x'); DROP TABLE runs; --";
  // The quotation mark in the name would end an SQL string if the name were pasted into the
  // statement.
  store_->Submit("bbbb000000000001", name, 0, "d2", Bytes("r2"), 1000, 100);
  EXPECT_EQ(store_->Find("bbbb000000000001")->name, name);
}

// With a bound of 2, the third run is turned away and leaves no trace. A finished run no longer
// counts, so the same recording is taken once one job is done.
TEST_P(StoreTest, RefusesARunWhenTheQueueIsFull) {
  EXPECT_EQ(Add("c000000000000001", "one", 2).result, Submission::Result::kAdded);
  EXPECT_EQ(Add("c000000000000002", "two", 2).result, Submission::Result::kAdded);
  EXPECT_EQ(Add("c000000000000003", "three", 2).result, Submission::Result::kQueueFull);
  EXPECT_FALSE(store_->Find("c000000000000003"));
  // A known run is no new work.
  EXPECT_EQ(Add("c000000000000004", "one", 2).result, Submission::Result::kKnown);
  auto claimer = store_->NewClaimer();
  const auto job = claimer->Claim();
  ASSERT_TRUE(job);
  claimer->Finish(*job, Verified({1}), 2000);
  EXPECT_EQ(Add("c000000000000005", "three", 2).result, Submission::Result::kAdded);
}

// Two claimers hold jobs at the same time, as two workers would. The second claim is made before
// the first is finished, so it has to pass over the run already held.
TEST_P(StoreTest, ClaimsTheOldestFirstAndNeverTheSameTwice) {
  for (int i = 0; i < 3; ++i) Add("d00000000000000" + std::to_string(i), "run" + std::to_string(i));
  auto a = store_->NewClaimer(), b = store_->NewClaimer();
  const auto first = a->Claim();
  const auto second = b->Claim();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "d000000000000000");
  EXPECT_EQ(second->id, "d000000000000001");
  EXPECT_EQ(first->recording, Bytes("run0"));
  a->Finish(*first, Verified({4}), 2000);
  // An outcome that is not verified still closes the run: its status becomes "refused", with the
  // reason and the time kept.
  b->Finish(*second, board::Outcome{false, "damaged", {}}, 2001);
  const auto third = a->Claim();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, "d000000000000002");
  // The last run is held by the other claimer, so there is nothing to give. Claim answers with no
  // job.
  EXPECT_FALSE(b->Claim());
  const auto refused = store_->Find("d000000000000001");
  EXPECT_EQ(refused->status, "refused");
  EXPECT_EQ(refused->reason, "damaged");
  EXPECT_EQ(refused->verifiedMs, 2001);
  EXPECT_EQ(store_->Find("d000000000000002")->status, "pending") << "claimed is still pending";
}

// A claim is a lease: held, nobody else gets the run; run out, the run goes
// to the next claimer, and the first may no longer finish it.
TEST_P(StoreTest, GivesALeaseBackWhenItRunsOut) {
  const int64_t lease = board::StoreOptions{}.leaseMs;
  Add("e000000000000001", "lost");
  auto a = store_->NewClaimer(), b = store_->NewClaimer();
  const auto first = a->Claim(10000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attempt, 1);
  EXPECT_FALSE(b->Claim(10000 + lease - 1)) << "held by its lease";
  const auto second = b->Claim(10000 + lease + 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, "e000000000000001");
  EXPECT_EQ(second->attempt, 2);
  EXPECT_FALSE(a->Finish(*first, Verified({5}), 20000)) << "the lease is another's now";
  EXPECT_EQ(store_->Find(second->id)->status, "pending");
  EXPECT_TRUE(store_->Table(1, 10).empty());
  EXPECT_TRUE(b->Finish(*second, Verified({6}), 20001));
  EXPECT_EQ(store_->Find(second->id)->status, "verified");
  EXPECT_EQ(store_->Table(1, 10).at(0).score, 6);
  EXPECT_FALSE(a->Finish(*first, Verified({5}), 20002)) << "finished once";
}

// One board owns an SQLite file: what a dead board held, the next one's
// first claim takes. With PostgreSQL another board takes it once the lease
// is over (above).
TEST_P(StoreTest, GivesTheLeasesOfADeadBoardBackAtTheNextStart) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "leases of other boards run out instead";
  Add("e000000000000002", "left");
  ASSERT_TRUE(store_->NewClaimer()->Claim(10000));
  store_ = board::OpenStore(where_);  // the board starts again
  const auto job = store_->NewClaimer()->Claim(10001);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, "e000000000000002");
  EXPECT_EQ(job->attempt, 2) << "the lost attempt counts";
}

// Attempts are counted: a run whose every claim ran out is refused as
// `could not be verified`, and the next run is claimed instead.
TEST_P(StoreTest, RefusesARunWhoseAttemptsAreSpent) {
  const board::StoreOptions o;
  Add("e100000000000001", "crashes the worker");
  Add("e100000000000002", "next");
  auto claimer = store_->NewClaimer();
  int64_t now = 10000;
  for (int attempt = 1; attempt <= o.maxAttempts; ++attempt) {
    const auto job = claimer->Claim(now);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, "e100000000000001");
    EXPECT_EQ(job->attempt, attempt);
    now += o.leaseMs + 1;
  }
  const auto next = claimer->Claim(now);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, "e100000000000002");
  const auto spent = store_->Find("e100000000000001");
  EXPECT_EQ(spent->status, "refused");
  EXPECT_EQ(spent->reason, "could not be verified");
  EXPECT_EQ(spent->verifiedMs, now);
}

// A refusal for a passing reason sends the run back to the queue, a while
// later, until its attempts are spent; then the same bytes sent again are
// taken afresh. A final refusal keeps its answer.
TEST_P(StoreTest, VerifiesAPassingRefusalAgainAndKeepsAFinalOne) {
  const board::StoreOptions o;
  struct Case {
    const char* what;
    bool passing;
    int refusals;       // refused this often, at attempts 1, 2, ...
    bool pendingAfter;  // still waiting for another attempt
    bool takenAfresh;   // the same bytes sent again are a new try
  };
  const Case cases[] = {
      {"a final refusal", false, 1, false, false},
      {"a passing refusal", true, 1, true, false},
      {"passing refusals to the last attempt", true, o.maxAttempts, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "e20000000000000" + std::to_string(++n);
    const std::string bytes = "passing" + std::to_string(n);
    ASSERT_EQ(Add(id, bytes).result, Submission::Result::kAdded);
    auto claimer = store_->NewClaimer();
    int64_t now = 10000 * n;
    for (int attempt = 1; attempt <= c.refusals; ++attempt) {
      if (attempt > 1) {
        EXPECT_FALSE(claimer->Claim(now - 1)) << "waits before it is tried again";
      }
      const auto job = claimer->Claim(now);
      ASSERT_TRUE(job);
      ASSERT_EQ(job->id, id);
      EXPECT_EQ(job->attempt, attempt);
      board::Outcome refused{false, "over the limits: slow", {}, c.passing};
      EXPECT_TRUE(claimer->Finish(*job, refused, now));
      now += o.retryMs * attempt;  // when it may be claimed again
    }
    const auto run = store_->Find(id);
    EXPECT_EQ(run->status, c.pendingAfter ? "pending" : "refused");
    if (!c.pendingAfter) {
      EXPECT_EQ(run->reason, "over the limits: slow");
    }
    const Submission again = Add("e2ffffffffffffff", bytes);
    EXPECT_EQ(again.id, id);
    EXPECT_EQ(again.result,
              c.takenAfresh ? Submission::Result::kAdded : Submission::Result::kKnown);
    if (c.takenAfresh) {
      EXPECT_EQ(store_->Find(id)->status, "pending");
      const auto job = claimer->Claim(now);
      ASSERT_TRUE(job);
      EXPECT_EQ(job->attempt, 1) << "attempts afresh";
      EXPECT_EQ(job->recording, Bytes(bytes));
      EXPECT_TRUE(claimer->Finish(*job, Verified({3}), now));
      EXPECT_EQ(store_->Find(id)->status, "verified");
    } else if (c.pendingAfter) {
      const auto job = claimer->Claim(now);
      ASSERT_TRUE(job);
      EXPECT_TRUE(claimer->Finish(*job, board::Outcome{false, "damaged", {}}, now));
    }
  }
}

TEST_P(StoreTest, ListsBestFirstWithTiesByEarlierVerification) {
  auto claimer = store_->NewClaimer();
  // Claims come in the order of adding, so outcome i goes to run i. The two sevens tie, and run 1,
  // verified at 2000, has to come before run 0, verified at 3000, although it was added later.
  const std::vector<std::pair<std::vector<int>, int64_t>> outcomes = {
      {{7, 3}, 3000}, {{7}, 2000}, {{9}, 4000}};
  for (size_t i = 0; i < outcomes.size(); ++i)
    Add("f00000000000000" + std::to_string(i), "t" + std::to_string(i));
  for (const auto& [scores, at] : outcomes) {
    const auto job = claimer->Claim();
    ASSERT_TRUE(job);
    claimer->Finish(*job, Verified(scores), at);
  }
  const auto table = store_->Table(1, 10);
  // The table has one entry per game, not per run, so run 0 appears twice. Its game number is the
  // game's place in the run, counted from 1.
  std::vector<std::tuple<std::string, int, int>> got;
  for (const auto& e : table) got.emplace_back(e.id, e.game, e.score);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, int>>{{"f000000000000002", 1, 9},
                                                                 {"f000000000000001", 1, 7},
                                                                 {"f000000000000000", 1, 7},
                                                                 {"f000000000000000", 2, 3}}));
  // The second argument limits the number of entries, 2 of the 4 here. The first is the scenario,
  // and no game of scenario 2 was played.
  EXPECT_EQ(store_->Table(1, 2).size(), 2u);
  EXPECT_TRUE(store_->Table(2, 10).empty());
  EXPECT_EQ(store_->Find("f000000000000000")->games.size(), 2u);
}

// A game left before its game over screen is no score; a run that names a
// game lists that one only, and keeps all its games in the run.
TEST_P(StoreTest, ListsOnlyFinishedGamesAndOnlyTheChosenOne) {
  Add("a100000000000001", "every");
  Add("a100000000000002", "chosen", 100, 2);
  // Three games score 5, 8 and 9. The flag says whether the best of them, the last, was played to
  // its end.
  auto games = [](bool lastOver) {
    board::Outcome o;
    o.verified = true;
    o.games = {{1, 5, 5, {5}, true, 100}, {1, 8, 5, {5}, true, 100}, {1, 9, 5, {5}, lastOver, 50}};
    return o;
  };
  auto claimer = store_->NewClaimer();
  const auto every = claimer->Claim();
  ASSERT_TRUE(every);
  EXPECT_EQ(every->game, 0);
  // The 9 is unfinished here, so only the 5 and the 8 of this run may be listed.
  claimer->Finish(*every, games(false), 2000);
  const auto chosen = claimer->Claim();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->game, 2);
  // Now the 9 is finished and the run's best, but the run chose game 2, so only the 8 is listed.
  // It ties with the other run's 8 and comes second, 3000 being later than 2000.
  claimer->Finish(*chosen, games(true), 3000);
  std::vector<std::tuple<std::string, int, int>> got;
  for (const auto& e : store_->Table(1, 10)) got.emplace_back(e.id, e.game, e.score);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, int>>{{"a100000000000001", 2, 8},
                                                                 {"a100000000000002", 2, 8},
                                                                 {"a100000000000001", 1, 5}}));
  EXPECT_EQ(store_->Find("a100000000000002")->game, 2);
  EXPECT_EQ(store_->Find("a100000000000002")->games.size(), 3u);
  EXPECT_EQ(store_->Find("a100000000000001")->game, 0);
}

// A game's play digest is stored with it; rows stored before games had one
// still read, with none.
TEST_P(StoreTest, KeepsEachGamesPlayDigest) {
  Add("a200000000000001", "digested");
  auto claimer = store_->NewClaimer();
  const auto job = claimer->Claim();
  ASSERT_TRUE(job);
  board::Outcome o = Verified({5, 6});
  o.games[0].play = "0f1e2d3c";
  claimer->Finish(*job, o, 2000);
  const auto run = store_->Find("a200000000000001");
  ASSERT_TRUE(run && run->games.size() == 2);
  EXPECT_EQ(run->games[0].play, "0f1e2d3c");
  EXPECT_EQ(run->games[1].play, "");
  const auto old = board::GamesFromJson(
      R"([{"game":1,"score":3,"scenario":2,"speed":5,"speeds":[5],"over":true,"frames":9}])");
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].score, 3);
  EXPECT_EQ(old[0].play, "");
}

// One game, one entry: a game stands in the table once, under the first run
// verified with it, whatever other recording brings it again.
TEST_P(StoreTest, ListsAGameOnceUnderTheFirstRunThatBroughtIt) {
  struct Played {
    std::string play;
    bool over = true;
  };
  struct Case {
    const char* what;
    std::vector<Played> first;  // the run verified before; none when empty
    std::vector<Played> again;  // the run finished after it
    int chosen;                 // the game `again` names, or 0
    bool refused;               // `again` refused as already listed by `first`
    std::vector<int> listed;    // the games of `again` the table lists
    std::vector<int> marked;    // those of `again` marked as listed by `first`
  };
  const Case cases[] = {
      {"a copy", {{"a1"}}, {{"a1"}}, 0, true, {}, {1}},
      {"a copy of both games", {{"a1"}, {"b1"}}, {{"a1"}, {"b1"}}, 0, true, {}, {1, 2}},
      {"a copy cut in its second game",
       {{"a1"}, {"b1"}},
       {{"a1"}, {"b1", false}},
       0,
       true,
       {},
       {1}},
      {"a listed game plus a new one", {{"a1"}}, {{"a1"}, {"c1"}}, 0, false, {2}, {1}},
      {"a copy naming its new game", {{"a1"}}, {{"a1"}, {"c1"}}, 2, false, {2}, {}},
      {"a copy naming the listed game", {{"a1"}}, {{"a1"}, {"c1"}}, 1, true, {}, {1}},
      {"a game not listed before", {{"a1", false}}, {{"a1"}}, 0, false, {1}, {}},
      {"games without a digest", {{""}}, {{""}}, 0, false, {1}, {}},
      {"one game twice in one recording", {}, {{"d1"}, {"d1"}}, 0, false, {1}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case plays other games than the others.
    const std::string tag = std::to_string(++n);
    auto outcome = [&](const std::vector<Played>& played) {
      board::Outcome o;
      o.verified = true;
      for (const Played& p : played)
        o.games.push_back({1, 100 + n, 5, {5}, p.over, 100, p.play.empty() ? "" : p.play + tag});
      return o;
    };
    const std::string first = "b10000000000000" + std::to_string(n % 10);
    const std::string again = "b20000000000000" + std::to_string(n % 10);
    auto claimer = store_->NewClaimer();
    if (!c.first.empty()) {
      store_->Submit(first, "First", 0, "first" + tag, Bytes("first" + tag), 1000, 100);
      const auto job = claimer->Claim();
      ASSERT_TRUE(job);
      claimer->Finish(*job, outcome(c.first), 2000);
    }
    store_->Submit(again, "Thief", c.chosen, "again" + tag, Bytes("again" + tag), 1000, 100);
    const auto job = claimer->Claim();
    ASSERT_TRUE(job);
    claimer->Finish(*job, outcome(c.again), 3000);

    const auto run = store_->Find(again);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, c.refused ? "refused" : "verified");
    EXPECT_EQ(run->reason, c.refused ? "already listed as run " + first : "");
    std::vector<int> listed, marked;
    for (const auto& e : store_->Table(1, 1000))
      if (e.id == again && e.score == 100 + n) listed.push_back(e.game);
    ASSERT_EQ(run->games.size(), c.again.size()) << "the run keeps all its games";
    for (size_t i = 0; i < run->games.size(); ++i) {
      if (run->games[i].listedBy.empty()) continue;
      EXPECT_EQ(run->games[i].listedBy, c.first.empty() ? again : first);
      marked.push_back(static_cast<int>(i + 1));
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(marked, c.first.empty() ? std::vector<int>{2} : c.marked);
  }
}

// Boards finishing copies of one game at the same moment list it once.
TEST_P(StoreTest, ListsCopiesFinishedAtOnceOnce) {
  constexpr int kCopies = 6;
  std::vector<std::unique_ptr<board::Claimer>> claimers;
  std::vector<board::Job> jobs;
  for (int i = 0; i < kCopies; ++i) {
    Add("c10000000000000" + std::to_string(i), "copy" + std::to_string(i));
    claimers.push_back(store_->NewClaimer());
    const auto job = claimers.back()->Claim();
    ASSERT_TRUE(job);
    jobs.push_back(*job);
  }
  board::Outcome o = Verified({40});
  o.games[0].play = "feedface";
  std::latch start(kCopies);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCopies; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      claimers[i]->Finish(jobs[i], o, 2000 + i);
    });
  }
  for (auto& t : threads) t.join();
  const auto table = store_->Table(1, 10);
  ASSERT_EQ(table.size(), 1u);
  int verified = 0;
  for (const auto& job : jobs) {
    const auto run = store_->Find(job.id);
    if (run->status == "verified") {
      ++verified;
      EXPECT_EQ(run->id, table[0].id);
    } else {
      EXPECT_EQ(run->reason, "already listed as run " + table[0].id);
    }
  }
  EXPECT_EQ(verified, 1);
}

// A store made before its schema had a version is brought up to date with
// its runs; a board refuses a store newer than it knows.
TEST_P(StoreTest, UpgradesAnOldStoreAndRefusesANewerOne) {
  Empty();
  const bool sqlite = GetParam() == "sqlite";
  Raw(std::string("CREATE TABLE runs (seq ") +
      (sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY") +
      ", id TEXT NOT NULL UNIQUE, digest TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
      "recording " +
      (sqlite ? "BLOB" : "BYTEA") +
      " NOT NULL, status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', "
      "games TEXT NOT NULL DEFAULT '', submitted BIGINT NOT NULL, "
      "verified BIGINT NOT NULL DEFAULT 0);"
      "CREATE TABLE games (run_id TEXT NOT NULL REFERENCES runs(id), game INTEGER NOT NULL, "
      "name TEXT NOT NULL, scenario INTEGER NOT NULL, score INTEGER NOT NULL, "
      "speed INTEGER NOT NULL, verified BIGINT NOT NULL, PRIMARY KEY (run_id, game));"
      "INSERT INTO runs (id, digest, name, recording, status, games, submitted, verified) "
      "VALUES ('a300000000000001', 'old', 'Old', 'x', 'verified', "
      "'[{\"game\":1,\"score\":7,\"scenario\":1,\"speed\":5,\"speeds\":[5],"
      "\"over\":true,\"frames\":9}]', 1000, 2000);"
      "INSERT INTO games VALUES ('a300000000000001', 1, 'Old', 1, 7, 5, 2000);");
  store_ = board::OpenStore(where_);
  const auto old = store_->Find("a300000000000001");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->game, 0);
  EXPECT_EQ(old->games.at(0).score, 7);
  ASSERT_EQ(store_->Table(1, 10).size(), 1u);
  // The new columns work on the old rows' side.
  Add("a300000000000002", "new");
  auto claimer = store_->NewClaimer();
  const auto job = claimer->Claim();
  ASSERT_TRUE(job);
  board::Outcome o = Verified({8});
  o.games[0].play = "beef";
  claimer->Finish(*job, o, 3000);
  EXPECT_EQ(store_->Table(1, 10).size(), 2u);
  // Opened again, nothing is applied twice.
  claimer.reset();
  store_ = board::OpenStore(where_);
  EXPECT_EQ(store_->Find("a300000000000002")->games.at(0).play, "beef");

  store_.reset();
  Raw("UPDATE schema_version SET version = version + 1");
  try {
    board::OpenStore(where_);
    ADD_FAILURE() << "a newer store was opened";
  } catch (const board::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this board knows"), std::string::npos)
        << e.what();
  }
}

// Refused runs keep their recordings for the retention period, and the
// bytes they keep count against their sender's address.
TEST_P(StoreTest, DeletesRefusedRecordingsAndCountsThemPerAddress) {
  board::StoreOptions o;
  o.retentionMs = 5000;
  o.refusedBytesPerAddress = 10;
  store_.reset();
  store_ = board::OpenStore(where_, o);
  auto send = [&](const std::string& id, const std::string& bytes, const std::string& address) {
    return store_->Submit(id, "N", 0, "digest-" + bytes, Bytes(bytes), 1000, 100, address).result;
  };
  auto claimer = store_->NewClaimer();
  auto finish = [&](bool verified, int64_t at) {
    const auto job = claimer->Claim(at);
    ASSERT_TRUE(job);
    claimer->Finish(*job, verified ? Verified({1}) : board::Outcome{false, "damaged", {}}, at);
  };
  ASSERT_EQ(send("e300000000000001", "refused1", "10.0.0.1"), Submission::Result::kAdded);
  finish(false, 10000);
  ASSERT_EQ(send("e300000000000002", "refused2", "10.0.0.1"), Submission::Result::kAdded)
      << "8 bytes kept of 10";
  finish(false, 10001);
  ASSERT_EQ(send("e300000000000003", "verified", "10.0.0.1"), Submission::Result::kRefusedTooMuch)
      << "16 bytes kept";
  EXPECT_EQ(send("e300000000000004", "refused1", "10.0.0.1"), Submission::Result::kKnown)
      << "a known run still answers";
  ASSERT_EQ(send("e300000000000005", "verified", "10.0.0.2"), Submission::Result::kAdded);
  finish(true, 10002);
  EXPECT_EQ(store_->Recording("e300000000000001"), Bytes("refused1"));

  EXPECT_FALSE(claimer->Claim(10000 + o.retentionMs + 60000));  // sweeps
  for (const char* id : {"e300000000000001", "e300000000000002"}) {
    EXPECT_FALSE(store_->Recording(id)) << id << ": kept past the retention";
    const auto run = store_->Find(id);
    EXPECT_EQ(run->status, "refused") << "a final refusal keeps its answer";
    EXPECT_EQ(run->reason, "damaged");
  }
  EXPECT_EQ(store_->Recording("e300000000000005"), Bytes("verified"))
      << "verified runs keep theirs";
  EXPECT_EQ(send("e300000000000006", "new", "10.0.0.1"), Submission::Result::kAdded)
      << "the address's allowance is free again";
}

// A board cut off from PostgreSQL: while linked, its lease is renewed for as
// long as the replay takes; cut, its calls fail in their deadline as errors
// that may pass, another board takes its run once the lease is over, and
// mended, it works again without finishing what is no longer its own.
TEST_P(StoreTest, LetsACutOffBoardsRunGoWithinALease) {
  if (GetParam() != "postgres") GTEST_SKIP() << "one process owns an SQLite file";
  board::StoreOptions o;
  o.leaseMs = 1500;
  o.waitMs = 500;
  const std::string rest = where_.substr(where_.rfind(':') + 1);  // PORT/DATABASE
  Link link(std::stoi(rest));
  auto cut = board::OpenStore("postgresql://postgres@127.0.0.1:" + std::to_string(link.Port()) +
                                  rest.substr(rest.find('/')),
                              o);
  store_ = board::OpenStore(where_, o);
  Add("f100000000000001", "cut off");
  auto a = cut->NewClaimer(), b = store_->NewClaimer();
  const auto first = a->Claim();
  ASSERT_TRUE(first);
  // Three leases' time: renewed all along.
  const int64_t renewedUntil = board::Claimer::WallMs() + 3 * o.leaseMs;
  while (board::Claimer::WallMs() < renewedUntil) {
    ASSERT_FALSE(b->Claim()) << "taken from a live board";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  link.Cut(true);
  const auto cutAt = std::chrono::steady_clock::now();
  std::optional<board::Job> second;
  while (!(second = b->Claim())) {
    ASSERT_LT(std::chrono::steady_clock::now() - cutAt, std::chrono::seconds(30))
        << "the lease of a cut-off board never ran out";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->attempt, 2);
  for (const char* call : {"Find", "Finish"}) {
    const auto start = std::chrono::steady_clock::now();
    try {
      if (call == std::string("Find"))
        cut->Find(first->id);
      else
        a->Finish(*first, Verified({1}), 5000);
      ADD_FAILURE() << call << " answered through a cut link";
    } catch (const board::StoreError& e) {
      EXPECT_TRUE(e.transient) << call << ": " << e.what();
    }
    // Seconds, not the minutes TCP would take to notice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << call;
  }

  link.Cut(false);
  EXPECT_EQ(cut->Find(first->id)->status, "pending") << "answers again once mended";
  EXPECT_FALSE(a->Finish(*first, Verified({1}), 5000)) << "the run is another board's now";
  EXPECT_TRUE(b->Finish(*second, Verified({2}), 5001));
  EXPECT_EQ(cut->Table(1, 10).at(0).score, 2);
}

// However many threads call at once, a board holds no more connections to
// PostgreSQL than it is given.
TEST_P(StoreTest, HoldsNoMoreConnectionsThanItsPool) {
  if (GetParam() != "postgres") GTEST_SKIP() << "SQLite has no connections";
  board::StoreOptions o;
  o.connections = 2;
  store_.reset();
  store_ = board::OpenStore(where_, o);
  Add("f200000000000001", "pooled");
  PGconn* watch = PQconnectdb((base_ + "postgres").c_str());
  ASSERT_EQ(PQstatus(watch), CONNECTION_OK);
  auto connections = [&] {
    const std::string sql =
        "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database_ + "'";
    PGresult* r = PQexec(watch, sql.c_str());
    const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
  };
  std::atomic<int> answered{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        if (store_->Find("f200000000000001")) ++answered;
        store_->Table(1, 10);
      }
    });
  }
  int most = 0;
  std::thread watcher([&] {
    while (!done) most = std::max(most, connections());
  });
  for (auto& t : callers) t.join();
  done = true;
  watcher.join();
  PQfinish(watch);
  EXPECT_EQ(answered, 8 * 40);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 2);
}

// Many submitters at once, two of each recording: each answer holds once it
// is given, as another connection to the store sees it (so only after its
// commit), one of the two is added and the other gets its id, and the
// queue's bound holds across the runs that commit together.
TEST_P(StoreTest, AnswersConcurrentSubmissionsOnlyOnceCommitted) {
  constexpr int kThreads = 16, kEach = 40, kRecordings = kThreads / 2 * kEach;
  // SQLite takes them one after another; PostgreSQL's bound is shared by
  // boards and held only roughly.
  const bool bounded = GetParam() == "sqlite";
  const int64_t max = bounded ? kRecordings - 25 : kRecordings + 1;
  // Whether another connection sees the run.
  auto seen = [&](void* raw, const std::string& id) {
    const std::string sql = "SELECT count(*) FROM runs WHERE id = '" + id + "'";
    if (GetParam() == "sqlite") {
      sqlite3_stmt* st = nullptr;
      auto* db = static_cast<sqlite3*>(raw);
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
      const bool found = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
      sqlite3_finalize(st);
      return found;
    }
    PGresult* r = PQexec(static_cast<PGconn*>(raw), sql.c_str());
    const bool found = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == 1;
    PQclear(r);
    return found;
  };
  std::vector<Submission> answers(kThreads * kEach);
  std::atomic<int> unseen{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      void* raw = nullptr;
      if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        sqlite3_open_v2(where_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        raw = db;
      } else {
        raw = PQconnectdb(where_.c_str());
      }
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        char id[17];
        std::snprintf(id, sizeof id, "e3%02x%012x", t, i);
        const std::string recording = "twice " + std::to_string(t / 2) + " " + std::to_string(i);
        Submission& answer = answers[t * kEach + i];
        answer = store_->Submit(id, "Many", 0, "digest-" + recording, Bytes(recording), 1000, max);
        if (answer.result != Submission::Result::kQueueFull && !seen(raw, answer.id)) ++unseen;
      }
      if (GetParam() == "sqlite")
        sqlite3_close(static_cast<sqlite3*>(raw));
      else
        PQfinish(static_cast<PGconn*>(raw));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(unseen, 0) << "answered before its commit";
  int added = 0;
  for (int t = 0; t < kThreads; t += 2) {
    for (int i = 0; i < kEach; ++i) {
      const Submission& a = answers[t * kEach + i];
      const Submission& b = answers[(t + 1) * kEach + i];
      using R = Submission::Result;
      if (a.result == R::kQueueFull || b.result == R::kQueueFull) {
        EXPECT_EQ(a.result, b.result) << "a known run is no new work";
        continue;
      }
      ++added;
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ((a.result == R::kAdded) + (b.result == R::kAdded), 1);
      EXPECT_TRUE(a.result == R::kKnown || b.result == R::kKnown);
      EXPECT_EQ(store_->Recording(a.id),
                Bytes("twice " + std::to_string(t / 2) + " " + std::to_string(i)));
    }
  }
  if (bounded) {
    EXPECT_EQ(added, max);
  }
  EXPECT_EQ(store_->Queue().pending, added);
}

// A statement failing inside a group fails that group's every submitter,
// and nothing of the group is kept: whoever was answered is in the file,
// whoever got the error is not, and the store goes on.
TEST_P(StoreTest, FailsEverySubmitterOfAFailingGroup) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "PostgreSQL commits each submission alone";
  Raw("CREATE TRIGGER boom BEFORE INSERT ON runs WHEN NEW.name = 'Boom' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  constexpr int kThreads = 24;
  std::vector<std::string> errors(kThreads);
  std::vector<Submission> answers(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::string id = "e400000000000" + std::to_string(100 + t);
      try {
        answers[t] = store_->Submit(id, t == kThreads / 2 ? "Boom" : "Fine", 0, "digest-" + id,
                                    Bytes(id), 1000, 100);
      } catch (const board::StoreError& e) {
        errors[t] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_NE(errors[kThreads / 2].find("boom"), std::string::npos);
  int kept = 0;
  for (int t = 0; t < kThreads; ++t) {
    const std::string id = "e400000000000" + std::to_string(100 + t);
    if (errors[t].empty()) {
      EXPECT_EQ(answers[t].result, Submission::Result::kAdded);
      EXPECT_TRUE(store_->Find(id)) << id << " was answered";
      ++kept;
    } else {
      EXPECT_NE(errors[t].find("boom"), std::string::npos) << errors[t];
      EXPECT_FALSE(store_->Find(id)) << id << " failed";
    }
  }
  EXPECT_EQ(store_->Queue().pending, kept);
  Raw("DROP TRIGGER boom");
  EXPECT_EQ(Add("e400000000000999", "after").result, Submission::Result::kAdded);
}

// The generator puts the store's name at the end of the test's name, in place of a bare number.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The group commit alone, its groups made by hand: the first caller's
// commit is held until every other caller waits behind it.
class GroupCommitTest : public ::testing::Test {
 protected:
  struct Item {
    int n;
    bool committed = false;  // set by the commit, read by its caller after
  };
  // The commit: writes nothing until `open`, fails the group that holds
  // item `failing` (at that item, or after all of them with `atEnd`).
  void Commit(const std::vector<Item*>& items) {
    {
      std::unique_lock lock(m_);
      groups_.emplace_back();
      for (Item* i : items) groups_.back().push_back(i->n);
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    bool fail = false;
    for (Item* i : items) {
      if (i->n == failing_ && !atEnd_) throw board::StoreError("boom at " + std::to_string(i->n));
      fail = fail || i->n == failing_;
    }
    if (fail) throw board::StoreError("boom at the commit", true);
    for (Item* i : items) i->committed = true;
  }
  void Open() {
    std::lock_guard lock(m_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitForGroups(size_t n) {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return groups_.size() >= n; });
  }

  std::mutex m_;
  std::condition_variable changed_;
  bool open_ = false, atEnd_ = false;
  int failing_ = -1;
  std::vector<std::vector<int>> groups_;
};

TEST_F(GroupCommitTest, FailsEveryCallerOfTheGroupThatFailsAndNoOther) {
  struct Case {
    const char* what;
    size_t items;  // a group's bound
    int failing;   // the item that fails its group (0 is the first caller's, alone)
    bool atEnd;    // at the commit rather than at the item
  };
  const Case cases[] = {
      {"one group, its first item fails", 64, 1, false},
      {"one group, its last item fails", 64, 8, false},
      {"one group, its commit fails", 64, 5, true},
      {"groups of three, one fails", 3, 4, false},
      {"groups of one, one fails", 1, 6, true},
      {"the first group fails alone", 64, 0, false},
  };
  constexpr int kLater = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ = false;
    atEnd_ = c.atEnd;
    failing_ = c.failing;
    groups_.clear();
    board::GroupCommit<Item> group({.items = c.items, .waitMs = 600000});
    std::vector<Item> items(kLater + 1);
    std::vector<std::string> errors(kLater + 1);
    std::vector<int> early(kLater + 1, 0);  // answered before committed
    auto call = [&](int n) {
      items[n].n = n;
      try {
        group.Add(items[n], 1, [&](const std::vector<Item*>& g) { Commit(g); });
        early[n] = !items[n].committed;
      } catch (const board::StoreError& e) {
        errors[n] = e.what();
      }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(call, 0);
    WaitForGroups(1);
    for (int n = 1; n <= kLater; ++n) threads.emplace_back(call, n);
    while (group.Queued() < kLater) std::this_thread::yield();
    Open();
    for (auto& t : threads) t.join();
    std::set<int> failed, seen;
    for (const auto& g : groups_) {
      EXPECT_LE(g.size(), c.items);
      const bool fails = std::count(g.begin(), g.end(), c.failing) > 0;
      for (int n : g) {
        EXPECT_TRUE(seen.insert(n).second) << n << " in two groups";
        if (fails) failed.insert(n);
      }
    }
    EXPECT_EQ(seen.size(), kLater + 1u);
    EXPECT_EQ(groups_.at(0), std::vector<int>{0});
    // The first caller's group alone, then the others as the bound lets.
    EXPECT_EQ(groups_.size(), 1 + (kLater + c.items - 1) / c.items);
    for (int n = 0; n <= kLater; ++n) {
      if (failed.count(n)) {
        EXPECT_NE(errors[n].find("boom"), std::string::npos) << n;
      } else {
        EXPECT_EQ(errors[n], "") << n;
        EXPECT_TRUE(items[n].committed) << n;
        EXPECT_FALSE(early[n]) << n;
      }
    }
  }
}

// A caller that no group takes within its wait gets a passing error, and
// its item is never committed; the commit it waited behind goes on.
TEST_F(GroupCommitTest, GivesUpOnAnItemNoGroupTakesInTime) {
  board::GroupCommit<Item> group({.waitMs = 20});
  Item first{0}, late{1};
  std::thread leader([&] { group.Add(first, 1, [&](const auto& g) { Commit(g); }); });
  WaitForGroups(1);
  bool transient = false;
  try {
    group.Add(late, 1, [&](const auto& g) { Commit(g); });
  } catch (const board::StoreError& e) {
    transient = e.transient;
  }
  EXPECT_TRUE(transient);
  EXPECT_EQ(group.Queued(), 0u);
  Open();
  leader.join();
  EXPECT_TRUE(first.committed);
  EXPECT_FALSE(late.committed);
  EXPECT_EQ(groups_.size(), 1u);
}

}  // namespace
