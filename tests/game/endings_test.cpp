// Whole games to the game over screen, in both scenarios, by each of the
// ways a game ends: the hero caught, the hero run over, the car destroyed
// by its own mine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/run.h"

namespace {

using namespace game_test;

// The frames of the first game: up to the first frame of the next one.
std::vector<Frame> FirstGame(const GameRun& run) {
  std::vector<Frame> game;
  for (const Frame& f : run.frames) {
    if (!game.empty() && f.Int("gameOverCount") == 0 && game.back().Int("gameOverCount") > 0) break;
    game.push_back(f);
  }
  return game;
}

// The frame in which the hero died, checked for the countdown that follows:
// gameOverCount 1 in that frame, then one more per frame up to 10, the last
// frame of the game.
size_t CheckCountdown(const std::vector<Frame>& game) {
  size_t death = 0;
  while (death < game.size() && game[death].Int("heroAlive") == -1 &&
         game[death].Int("carDestroyed") == 0)
    ++death;
  EXPECT_LT(death, game.size()) << "the game never ended";
  if (death == game.size()) return death;
  EXPECT_EQ(game.size(), death + 10) << "the game over screen comes 10 frames after the end";
  for (size_t k = death; k < game.size(); ++k)
    EXPECT_EQ(game[k].Int("gameOverCount"), static_cast<int>(k - death + 1)) << "frame " << k;
  return death;
}

void CheckFirstFrame(const Frame& f, int scenario) {
  struct Start {
    int carX, carY, heading, heroX, heroY, cameraX, cameraY;
  };
  const Start city{180, 60, 9, 180, 20, 20, 0};
  const Start remulac{180, 260, 1, 180, 300, 20, 120};
  const Start& s = scenario == 1 ? city : remulac;
  EXPECT_EQ(f.Int("scenario"), scenario);
  EXPECT_EQ(f.Int("carX"), s.carX);
  EXPECT_EQ(f.Int("carY"), s.carY);
  EXPECT_EQ(f.Int("carHeading"), s.heading);
  EXPECT_EQ(f.Int("heroX"), s.heroX);
  EXPECT_EQ(f.Int("heroY"), s.heroY);
  EXPECT_EQ(f.Int("cameraX"), s.cameraX);
  EXPECT_EQ(f.Int("cameraY"), s.cameraY);
  EXPECT_EQ(f.Int("kills"), 0);
  EXPECT_EQ(f.Int("heroAlive"), -1);
  EXPECT_EQ(f.Int("carDestroyed"), 0);
  EXPECT_EQ(f.Int("gameOverCount"), 0);
  EXPECT_EQ(f.Int("mineLocked"), 0);
  EXPECT_EQ(f.Int("particleCount"), 0);
  ASSERT_EQ(f.enemies.size(), 32u);
  // Freshly placed: the city's enemies start at the bottom, remulac's at the top.
  for (const auto& e : f.enemies) {
    ASSERT_EQ(e.size(), 10u);
    if (scenario == 1) {
      EXPECT_GE(e[1], 278);
    } else {
      EXPECT_LE(e[1], 62);
    }
  }
}

// Some enemy stands within the catching distance of the hero.
bool EnemyAtHero(const Frame& f) {
  for (const auto& e : f.enemies)
    if (std::abs(e[0] - f.Int("heroX")) < 10 && std::abs(e[1] - f.Int("heroY")) < 10) return true;
  return false;
}

TEST(GameEndings, CityHeroCaughtThenANewGame) {
  const GameRun run = RunScript(TempFolder("city_caught"), ScriptFile("city_hero_caught.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_TRUE(run.sawExit);
  const std::vector<Frame> game = FirstGame(run);
  ASSERT_FALSE(game.empty());
  CheckFirstFrame(game.front(), 1);
  EXPECT_EQ(game.front().Int("speedLevel"), 5);
  EXPECT_EQ(game.front().Int("soundOn"), 0);
  EXPECT_EQ(game.front().Int("showFps"), 0);

  const size_t death = CheckCountdown(game);
  ASSERT_LT(death, game.size());
  const Frame& d = game[death];
  EXPECT_TRUE(EnemyAtHero(d)) << "frame " << d.Int("frame");
  // The car never moved: the hero was not run over.
  EXPECT_EQ(d.Int("carX"), 180);
  EXPECT_EQ(d.Int("carY"), 60);
  EXPECT_EQ(d.Int("carDestroyed"), 0);
  // The enemies keep walking during the countdown.
  EXPECT_NE(game[death].enemies, game.back().enemies);

  // The game over screen holds until Enter (Y does nothing); then the menu
  // and a second game, set up afresh.
  ASSERT_GT(run.frames.size(), game.size()) << "no second game";
  const Frame& next = run.frames[game.size()];
  EXPECT_GT(next.T(), 40'500);
  EXPECT_EQ(next.Int("frame"), game.back().Int("frame") + 1);
  CheckFirstFrame(next, 1);
  // The frame-rate counters are not reset: the second game's first value
  // counts the first game's last frames too.
  CheckFrameRate(run);
  EXPECT_GT(next.Int("fps"), 1);
}

TEST(GameEndings, RemulacHeroCaught) {
  const GameRun run =
      RunScript(TempFolder("remulac_caught"), ScriptFile("remulac_hero_caught.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<Frame> game = FirstGame(run);
  ASSERT_FALSE(game.empty());
  CheckFirstFrame(game.front(), 2);
  const size_t death = CheckCountdown(game);
  ASSERT_LT(death, game.size());
  EXPECT_TRUE(EnemyAtHero(game[death]));
  EXPECT_EQ(game[death].Int("carY"), 260);
  EXPECT_EQ(run.frames.size(), game.size()) << "Enter leads to the menu, not to a game";
}

TEST(GameEndings, CityCarRunsOverTheHero) {
  const GameRun run = RunScript(TempFolder("city_run_over"), ScriptFile("city_run_over_hero.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<Frame> game = FirstGame(run);
  ASSERT_FALSE(game.empty());
  CheckFirstFrame(game.front(), 1);

  // The right arrow held turns one step a frame, 9 round to 1.
  std::vector<int> headings;
  for (const Frame& f : game)
    if (headings.empty() || headings.back() != f.Int("carHeading"))
      headings.push_back(f.Int("carHeading"));
  EXPECT_EQ(headings, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 1}));

  const size_t death = CheckCountdown(game);
  ASSERT_LT(death, game.size());
  const Frame& d = game[death];
  EXPECT_EQ(d.Int("carDestroyed"), 0);
  EXPECT_LT(std::abs(d.Int("carX") - d.Int("heroX")), 20);
  EXPECT_LT(std::abs(d.Int("carY") - d.Int("heroY")), 20);
  // Accelerating straight up from rest: -2, -4, -6, -7.
  std::vector<int> velY;
  for (const Frame& f : game)
    if (f.Int("carVelY") != 0 && (velY.empty() || velY.back() != f.Int("carVelY")))
      velY.push_back(f.Int("carVelY"));
  ASSERT_GE(velY.size(), 4u);
  EXPECT_EQ(std::vector<int>(velY.begin(), velY.begin() + 4), (std::vector<int>{-2, -4, -6, -7}));
  for (const Frame& f : game) EXPECT_EQ(f.Int("carVelX"), 0);

  // After the death the left arrow no longer turns; the up arrow keeps the
  // velocity, and once released it slows by one a frame.
  for (size_t k = death; k < game.size(); ++k) EXPECT_EQ(game[k].Int("carHeading"), 1);
  EXPECT_EQ(game[death + 1].Int("carVelY"), -7);

  // Esc in the countdown asks and freezes it; N resumes where it stood.
  const Frame* asked = nullptr;
  for (size_t k = death + 1; k < game.size(); ++k)
    if (game[k].T() - game[k - 1].T() > 900) asked = &game[k];
  ASSERT_NE(asked, nullptr) << "no pause for the question";
  EXPECT_GT(asked->T(), 3300);
  EXPECT_LT(asked->T(), 3450);
  const Frame& before = *(asked - 1);
  EXPECT_EQ(asked->Int("gameOverCount"), before.Int("gameOverCount") + 1);
  EXPECT_EQ(asked->Int("carVelY"), before.Int("carVelY") + 1);
}

TEST(GameEndings, RemulacCarRunsOverTheHero) {
  const GameRun run =
      RunScript(TempFolder("remulac_run_over"), ScriptFile("remulac_run_over_hero.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<Frame> game = FirstGame(run);
  ASSERT_FALSE(game.empty());
  CheckFirstFrame(game.front(), 2);
  const size_t death = CheckCountdown(game);
  ASSERT_LT(death, game.size());
  std::vector<int> headings;
  for (const Frame& f : game)
    if (headings.empty() || headings.back() != f.Int("carHeading"))
      headings.push_back(f.Int("carHeading"));
  EXPECT_EQ(headings, (std::vector<int>{1, 16, 15, 14, 13, 12, 11, 10, 9}));
  const Frame& d = game[death];
  EXPECT_EQ(d.Int("carHeading"), 9);
  EXPECT_GT(d.Int("carVelY"), 0);
  EXPECT_LT(std::abs(d.Int("carX") - d.Int("heroX")), 20);
  EXPECT_LT(std::abs(d.Int("carY") - d.Int("heroY")), 20);
  // The car is kept on the playfield (y at most 300).
  for (const Frame& f : game) EXPECT_LE(f.Int("carY"), 300);
  EXPECT_EQ(game.back().Int("carY"), 300);
}

// The car drives into the enemies; the mine is laid in the pass after the
// frame in which the car first comes near an enemy, so the mine goes off in
// the next frame with the car still on it. The moment is found from a first
// run without the mine: the mine key changes nothing before it is read.
void MineDestroysTheCar(const std::string& name, const std::string& drive, int scenario) {
  const GameRun scout = RunScript(TempFolder(name + "_scout"), drive + "+20000 end\n");
  ASSERT_EQ(scout.status, 0) << scout.errors;
  const Frame* near = nullptr;
  const Frame* after = nullptr;
  for (size_t k = 0; k + 1 < scout.frames.size() && !near; ++k) {
    const Frame& f = scout.frames[k];
    if (f.Int("heroAlive") != -1) break;
    for (const auto& e : f.enemies)
      if (std::abs(e[0] - f.Int("carX")) < 20 && std::abs(e[1] - f.Int("carY")) < 20) {
        near = &f;
        after = &scout.frames[k + 1];
        break;
      }
  }
  ASSERT_NE(near, nullptr) << "the car never came near an enemy";

  // Held from just before that pass's key reading to just after it.
  const int down = static_cast<int>(std::floor(near->T())) - 1;
  const int up = static_cast<int>(std::ceil(near->T())) + 1;
  ASSERT_LT(up, after->T());
  const std::string script = drive + std::to_string(down) + " down PERIOD\n" + std::to_string(up) +
                             " up PERIOD\n" + "+3000 tap ENTER\n+500 end\n";
  const GameRun run = RunScript(TempFolder(name), script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<Frame> game = FirstGame(run);
  CheckFirstFrame(game.front(), scenario);

  size_t laid = 0;
  while (laid < game.size() && game[laid].Int("mineLocked") == 0) ++laid;
  ASSERT_LT(laid, game.size()) << "no mine laid";
  const Frame& blast = game[laid];
  EXPECT_EQ(blast.Int("frame"), near->Int("frame") + 1);
  EXPECT_EQ(blast.Int("mineX"), near->Int("carX"));
  EXPECT_EQ(blast.Int("mineY"), near->Int("carY"));
  EXPECT_EQ(blast.Int("mineTriggered"), -1);
  EXPECT_EQ(blast.Int("mineBlast"), 1);
  EXPECT_EQ(blast.Int("carDestroyed"), -1);
  EXPECT_EQ(blast.Int("heroAlive"), -1);
  EXPECT_GT(blast.Int("particleCount"), near->Int("particleCount"));

  const size_t end = CheckCountdown(game);
  EXPECT_EQ(end, laid);
  // Five blast frames, then the mine is gone.
  for (int k = 1; k <= 5 && laid + k - 1 < game.size(); ++k)
    EXPECT_EQ(game[laid + k - 1].Int("mineBlast"), k);
  ASSERT_GT(game.size(), laid + 5);
  EXPECT_EQ(game[laid + 5].Int("mineLocked"), 0);
  // The wreck takes no more keys and comes to rest.
  EXPECT_EQ(game.back().Int("carVelX"), 0);
  EXPECT_EQ(game.back().Int("carVelY"), 0);
}

TEST(GameEndings, CityCarDestroyedByItsOwnMine) {
  MineDestroysTheCar("city_mine", ScriptFile("start_city.txt") + "+500 down UP\n", 1);
}

TEST(GameEndings, RemulacCarDestroyedByItsOwnMine) {
  // Up and to the right, across the enemies' columns.
  MineDestroysTheCar("remulac_mine",
                     ScriptFile("start_remulac.txt") + "+500 tap RIGHT\n+200 down UP\n", 2);
}

}  // namespace
