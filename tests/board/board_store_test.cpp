// The two stores keep the same promises: a run is stored once, the queue
// has a bound, claims never meet, a claim left unfinished comes back, and
// the table is best first with ties by earlier verification.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "board/store.h"

namespace {

namespace fs = std::filesystem;
using board::Submission;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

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
  std::string where_;
  std::unique_ptr<board::Store> store_;
};

TEST_P(StoreTest, StoresARunOnceAndKeepsItsBytes) {
  const std::string bytes("GWREC\0\x01\xff odd bytes", 18);
  EXPECT_EQ(Add("aaaa000000000001", bytes).result, Submission::Result::kAdded);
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
  store_->Submit("bbbb000000000001", name, 0, "d2", Bytes("r2"), 1000, 100);
  EXPECT_EQ(store_->Find("bbbb000000000001")->name, name);
}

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
  b->Finish(*second, board::Outcome{false, "damaged", {}}, 2001);
  const auto third = a->Claim();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, "d000000000000002");
  EXPECT_FALSE(b->Claim());
  const auto refused = store_->Find("d000000000000001");
  EXPECT_EQ(refused->status, "refused");
  EXPECT_EQ(refused->reason, "damaged");
  EXPECT_EQ(refused->verifiedMs, 2001);
  EXPECT_EQ(store_->Find("d000000000000002")->status, "pending") << "claimed is still pending";
}

TEST_P(StoreTest, GivesAClaimLeftUnfinishedBackWhenItsBoardIsGone) {
  Add("e000000000000001", "lost");
  {
    auto claimer = store_->NewClaimer();
    ASSERT_TRUE(claimer->Claim());
  }  // the worker is gone; with PostgreSQL its connection and lock with it
  if (GetParam() == "sqlite") store_ = board::OpenStore(where_);  // the board starts again
  auto claimer = store_->NewClaimer();
  const auto job = claimer->Claim();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, "e000000000000001");
}

TEST_P(StoreTest, ListsBestFirstWithTiesByEarlierVerification) {
  auto claimer = store_->NewClaimer();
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
  std::vector<std::tuple<std::string, int, int>> got;
  for (const auto& e : table) got.emplace_back(e.id, e.game, e.score);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, int>>{{"f000000000000002", 1, 9},
                                                                 {"f000000000000001", 1, 7},
                                                                 {"f000000000000000", 1, 7},
                                                                 {"f000000000000000", 2, 3}}));
  EXPECT_EQ(store_->Table(1, 2).size(), 2u);
  EXPECT_TRUE(store_->Table(2, 10).empty());
  EXPECT_EQ(store_->Find("f000000000000000")->games.size(), 2u);
}

// A game left before its game over screen is no score; a run that names a
// game lists that one only, and keeps all its games in the run.
TEST_P(StoreTest, ListsOnlyFinishedGamesAndOnlyTheChosenOne) {
  Add("a100000000000001", "every");
  Add("a100000000000002", "chosen", 100, 2);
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
  claimer->Finish(*every, games(false), 2000);
  const auto chosen = claimer->Claim();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->game, 2);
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

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
