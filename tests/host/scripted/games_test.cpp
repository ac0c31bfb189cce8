// --games: one line per game played, the same in the recorded run and its
// replay, with the score each game reached; the game itself runs as without.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/run.h"
#include "host/machine/game_summary.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

const std::regex kPlayItem(",\"play\":\"([0-9a-f]{64})\"");

// The lines without their play digests, which `plays` receives.
std::string WithoutPlay(const std::string& lines, std::vector<std::string>& plays) {
  for (std::sregex_iterator m(lines.begin(), lines.end(), kPlayItem), end; m != end; ++m)
    plays.push_back((*m)[1]);
  return std::regex_replace(lines, kPlayItem, "");
}

TEST(Games, NamesEachGamesScoreScenarioAndSpeedInTheRunAndItsReplay) {
  const fs::path dir = game_test::TempFolder("games_session");
  const std::string script = game_test::ScriptFile("board_game.txt");
  const game_test::GameRun plain = game_test::RunScript(dir, script);
  const game_test::GameRun recorded = game_test::RunScript(
      dir, script, GRIMBLE_DATA_DIR,
      "--games " + Quoted(dir / "recorded.jsonl") + " --record " + Quoted(dir / "game.gwrec"));
  ASSERT_EQ(recorded.status, 0) << recorded.errors;
  EXPECT_TRUE(recorded.trace == plain.trace) << "--games changed the run";
  const std::string games = game_test::ReadText(dir / "recorded.jsonl");
  std::vector<std::string> plays;
  EXPECT_EQ(WithoutPlay(games, plays),
            "{\"game\":1,\"scenario\":1,\"score\":2,\"speed\":5,\"speeds\":[5],\"over\":true,"
            "\"frames\":131}\n"
            "{\"game\":2,\"scenario\":1,\"score\":22,\"speed\":5,\"speeds\":[5],\"over\":true,"
            "\"frames\":271}\n");
  ASSERT_EQ(plays.size(), 2u) << games;
  EXPECT_NE(plays[0], plays[1]);
  // The score is the one the game over screen shows.
  int lastKills = -1;
  for (const auto& f : recorded.frames)
    if (f.Int("gameOverCount") == 10) lastKills = f.Int("kills");
  EXPECT_EQ(lastKills, 22);

  const game_test::GameRun replayed = game_test::RunScript(
      dir, script, GRIMBLE_DATA_DIR,
      "--games " + Quoted(dir / "replayed.jsonl") + " --replay " + Quoted(dir / "game.gwrec"));
  ASSERT_EQ(replayed.status, 0) << replayed.errors;
  EXPECT_EQ(game_test::ReadText(dir / "replayed.jsonl"), games);
}

// A token noted in a recording (as the page notes a board's, as its game
// starts) names the game under way or the next, and the replay gives that
// game its played time: from its first frame to its game over screen, in
// the run's time. The recording is of format 2, the game runs as without.
TEST(Games, AGameNotedWithATokenCarriesItWithItsPlayedTime) {
  const fs::path dir = game_test::TempFolder("games_token");
  const std::string script = game_test::ScriptFile("board_game.txt");
  const std::string token = "0123456789abcdef0123456789abcdef";
  const game_test::GameRun plain = game_test::RunScript(dir, script);
  const game_test::GameRun noted = game_test::RunScript(
      dir, script, GRIMBLE_DATA_DIR, "--record " + Quoted(dir / "noted.gwrec") + " --note " + token);
  ASSERT_EQ(noted.status, 0) << noted.errors;
  EXPECT_TRUE(noted.trace == plain.trace) << "the note changed the run";
  EXPECT_EQ(game_test::ReadText(dir / "noted.gwrec").at(8), 2) << "its format";

  const game_test::GameRun replayed = game_test::RunScript(
      dir, script, GRIMBLE_DATA_DIR,
      "--games " + Quoted(dir / "noted.jsonl") + " --replay " + Quoted(dir / "noted.gwrec"));
  ASSERT_EQ(replayed.status, 0) << replayed.errors;
  double firstMs = -1, overMs = -1;
  for (const auto& f : plain.frames) {
    if (firstMs < 0) firstMs = f.value.at("t");
    if (f.Int("gameOverCount") == 10) {
      overMs = f.value.at("t");
      break;
    }
  }
  std::istringstream lines(game_test::ReadText(dir / "noted.jsonl"));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(first.find(",\"token\":\"" + token + "\",\"played_ms\":" +
                       std::to_string(static_cast<int64_t>(overMs - firstMs)) + "}"),
            std::string::npos)
      << first << " (the game over screen at " << overMs << " ms, the game's start at " << firstMs
      << " ms)";
  EXPECT_EQ(second.find("token"), std::string::npos) << second;
}

TEST(Games, AGameLeftWithTheQuitQuestionIsNotOverAndKeepsItsSpeeds) {
  const fs::path dir = game_test::TempFolder("games_quit");
  // Play, turbo, then Esc and Y; Esc in the menu ends the program.
  const game_test::GameRun run =
      game_test::RunScript(dir,
                           "100 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap ENTER\n"
                           "+500 tap KPPLUS\n+500 tap ESC\n+300 tap Y\n+1000 tap ESC\n+1000 end\n",
                           GRIMBLE_DATA_DIR, "--games " + Quoted(dir / "games.jsonl"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string games = game_test::ReadText(dir / "games.jsonl");
  EXPECT_NE(games.find("\"score\":0,\"speed\":5,\"speeds\":[5,4],\"over\":false"),
            std::string::npos)
      << games;
  EXPECT_EQ(games.find("\"game\":2"), std::string::npos) << games;
}

// The page's hook: told of each game over as the game is left, numbered
// as --games numbers them; a game left by the quit question is counted but
// not told.
TEST(Games, TellsOfEachGameOverWithItsNumberAndScoreWithoutAFile) {
  static std::vector<std::pair<int, int64_t>> told;
  told.clear();
  host::GameSummary summary;
  EXPECT_FALSE(summary.Listening());
  summary.OnGameOver([](int game, int64_t score) { told.emplace_back(game, score); });
  EXPECT_TRUE(summary.Listening());
  summary.Frame("\"kills\":1,\"gameOverCount\":0");
  summary.Ended({1, 1, false});  // left with Esc, Y
  summary.Frame("\"kills\":4,\"gameOverCount\":10");
  summary.Over({1, 4, true});
  EXPECT_TRUE(told.empty()) << "told when the game over screen is left";
  summary.Ended({1, 4, true});
  summary.Ended({1, 4, true});  // no game in between
  EXPECT_EQ(told, (std::vector<std::pair<int, int64_t>>{{2, 4}}));
}

// What the file says of a game is what the game told, not what its frames
// hold; a game the run ends in is over only if the game said so.
TEST(Games, WritesWhatTheGameTellsOfEachGameAndOfOneTheRunEndsIn) {
  const fs::path dir = game_test::TempFolder("games_told");
  struct Case {
    const char* what;
    void (*tell)(host::GameSummary&);
    const char* line;
  };
  const Case cases[] = {
      {"left",
       [](host::GameSummary& s) {
         s.Ended({2, 7, false});
       },
       "{\"game\":1,\"scenario\":2,\"score\":7,\"speed\":5,\"speeds\":[5],\"over\":false,"
       "\"frames\":1}\n"},
      {"ended on the game over screen",
       [](host::GameSummary& s) {
         s.Over({2, 7, true});
       },
       "{\"game\":1,\"scenario\":2,\"score\":7,\"speed\":5,\"speeds\":[5],\"over\":true,"
       "\"frames\":1}\n"},
      {"ended during play", [](host::GameSummary&) {},
       "{\"game\":1,\"scenario\":1,\"score\":3,\"speed\":5,\"speeds\":[5],\"over\":false,"
       "\"frames\":1}\n"},
  };
  for (const Case& c : cases) {
    host::GameSummary summary;
    ASSERT_TRUE(summary.Open((dir / "games.jsonl").string()));
    summary.Frame("\"scenario\":1,\"kills\":3,\"gameOverCount\":10,\"speedLevel\":5");
    c.tell(summary);
    EXPECT_EQ(summary.Close(), "") << c.what;
    std::vector<std::string> plays;
    EXPECT_EQ(WithoutPlay(game_test::ReadText(dir / "games.jsonl"), plays), c.line) << c.what;
  }
}

// The play digest: where things are and the kills, up to the frame of the
// last kill; not the clocks, the counters or what comes after.
TEST(Games, DigestsThePlayUpToTheLastKillAndNothingElse) {
  const fs::path dir = game_test::TempFolder("games_play");
  const auto play = [&](const std::vector<std::string>& frames) {
    host::GameSummary summary;
    EXPECT_TRUE(summary.Open((dir / "games.jsonl").string()));
    for (const std::string& f : frames) summary.Frame(f);
    summary.Close();
    std::vector<std::string> plays;
    WithoutPlay(game_test::ReadText(dir / "games.jsonl"), plays);
    EXPECT_EQ(plays.size(), 1u);
    return plays.empty() ? std::string() : plays[0];
  };
  const std::vector<std::string> base = {
      "\"carX\":5,\"kills\":0,\"fps\":70,\"rng\":1,\"enemies\":[[1,2],[3,4]]",
      "\"carX\":6,\"kills\":1,\"fps\":70,\"rng\":2,\"enemies\":[[1,3],[3,4]]",
      "\"carX\":7,\"kills\":1,\"fps\":70,\"rng\":3,\"enemies\":[[1,4],[3,4]]"};
  struct Case {
    const char* what;
    std::vector<std::string> frames;
    bool same;
  };
  const Case cases[] = {
      {"other clocks and counters",
       {"\"carX\":5,\"kills\":0,\"fps\":35,\"rng\":9,\"enemies\":[[1,2],[3,4]]",
        "\"carX\":6,\"kills\":1,\"fps\":36,\"rng\":8,\"enemies\":[[1,3],[3,4]]"},
       true},
      {"another play after the last kill",
       {base[0], base[1], "\"carX\":9,\"kills\":1,\"enemies\":[[2,2],[3,4]]", base[2]},
       true},
      {"cut after the last kill", {base[0], base[1]}, true},
      {"an enemy elsewhere before the kill",
       {base[0], "\"carX\":6,\"kills\":1,\"fps\":70,\"rng\":2,\"enemies\":[[1,3],[3,5]]"},
       false},
      {"the car elsewhere", {"\"carX\":4,\"kills\":0,\"enemies\":[[1,2],[3,4]]", base[1]}, false},
      {"one more frame before the kill", {base[0], base[0], base[1]}, false},
      {"another kill",
       {base[0], base[1], "\"carX\":7,\"kills\":2,\"enemies\":[[1,4],[3,4]]"},
       false},
  };
  const std::string original = play(base);
  EXPECT_EQ(original.size(), 64u);
  for (const Case& c : cases) EXPECT_EQ(play(c.frames) == original, c.same) << c.what;
}

TEST(Games, ReadsAFieldOnlyAtTheStartOfAnItem) {
  EXPECT_EQ(host::TraceField("\"xkills\":7,\"kills\":3", "kills", -1), 3);
  EXPECT_EQ(host::TraceField("\"kills\":-2", "kills", -1), -2);
  EXPECT_EQ(host::TraceField("\"score\":5", "kills", -1), -1);
}

}  // namespace
