#include "actors/enemies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "actors/particles.h"
#include "actors/random.h"
#include "host/testing/testing.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/fixture.h"
#include "world/map.h"

namespace {

using actors::enemies;
using world_testing::WorldTest;

constexpr int kSlow = 3;  // kind 1, speed 1
constexpr int kFast = 1;  // kind 1, speed 2
constexpr int kSlowKind2 = 19;
constexpr int kFastKind2 = 20;

class ActorsEnemies : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ParkEnemies();
    actors::carX = 300;  // clear of the enemies the tests move
    actors::carY = 20;
  }
  void TearDown() override {
    shell::scenario = 1;
    WorldTest::TearDown();
  }

  static actors::Enemy& Put(int i, int16_t x, int16_t y) {
    enemies[i].x = x;
    enemies[i].y = y;
    return enemies[i];
  }
};

TEST_F(ActorsEnemies, InitGivesEachNumberItsKindSpeedAndGrenade) {
  enemies = {};
  actors::InitEnemies();
  for (int i = 1; i <= actors::kEnemyCount; ++i) {
    const int16_t kind = i <= 18 ? 1 : 2;
    const float speed = (i == 1 || i == 2 || i == 20 || i == 30) ? 2.0f : 1.0f;
    const int16_t grenades = (i >= 15 && i <= 17) ? 1 : 0;
    const actors::Enemy& e = enemies[i];
    EXPECT_EQ(e.kind, kind) << i;
    EXPECT_EQ(e.speedX, speed) << i;
    EXPECT_EQ(e.speedY, speed) << i;
    EXPECT_EQ(e.grenades, grenades) << i;
    EXPECT_EQ(e.sprite, 6) << i;
    EXPECT_EQ(e.visible, -1) << i;
    EXPECT_EQ(e.bombActive, 0) << i;
    EXPECT_EQ(e.facing, 0) << i;
  }
  EXPECT_EQ(enemies[0].visible, 0) << "slot 0 is not an enemy";
}

TEST_F(ActorsEnemies, PlacesOnlyWhereTheScenarioAllowsAndTouchesNothingElse) {
  struct Case {
    int16_t scenario;
    std::set<int> rows;
  };
  const Case cases[] = {
      {1, {280, 300, 320, 340, 360, 380}},
      {2, {20, 40, 60}},
  };
  for (const Case& c : cases) {
    shell::scenario = c.scenario;
    std::set<std::pair<int, int>> seen;
    for (int k = 0; k < 300; ++k) {
      // Most placements within one clock step, some across steps.
      if (k % 50 == 0) host::testing::AdvanceMs(60);
      actors::Enemy& e = enemies[kSlow];
      e.sprite = 9;
      e.facing = 3;
      e.grenades = 1;
      e.bombActive = -1;
      e.bombX = 77;
      actors::PlaceEnemy(kSlow);
      ASSERT_TRUE(e.x >= 20 && e.x <= 300 && e.x % 20 == 0 && e.x != 180) << "x " << e.x;
      ASSERT_TRUE(c.rows.count(e.y)) << "scenario " << c.scenario << " y " << e.y;
      EXPECT_EQ(e.sprite, 9);
      EXPECT_EQ(e.facing, 3);
      EXPECT_EQ(e.grenades, 1);
      EXPECT_EQ(e.bombActive, -1);
      EXPECT_EQ(e.bombX, 77);
      seen.insert({e.x, e.y});
    }
    EXPECT_GT(seen.size(), 20u) << "placements spread over the allowed spots";
  }
}

TEST_F(ActorsEnemies, StepsOnAnAxisOnlyWhenMoreThanEightPixelsFromTheHero) {
  struct Case {
    int enemy;
    int16_t x, y;
    int16_t afterX, afterY;
  };
  // City, hero at (180, 20); enemies in the band y < 120 close in on both axes.
  const Case cases[] = {
      {kSlow, 180, 28, 180, 28},  // 8 below: no step
      {kSlow, 180, 29, 180, 28},  // 9 below: one step up
      {kFast, 180, 29, 180, 27},  // and a fast one stands 7 away
      {kSlow, 180, 12, 180, 12},  // 8 above
      {kSlow, 180, 11, 180, 12},  {kFast, 180, 11, 180, 13},
      {kSlow, 188, 100, 188, 99},  // 8 to the right
      {kSlow, 189, 100, 188, 99}, {kFast, 189, 100, 187, 98},
      {kSlow, 172, 100, 172, 99},  // 8 to the left
      {kSlow, 171, 100, 172, 99}, {kFastKind2, 171, 100, 173, 98},
  };
  for (const Case& c : cases) {
    actors::heroAlive = -1;
    Put(c.enemy, c.x, c.y);
    actors::EnemyThink(c.enemy);
    EXPECT_EQ(enemies[c.enemy].x, c.afterX) << "enemy " << c.enemy << " from " << c.x << "," << c.y;
    EXPECT_EQ(enemies[c.enemy].y, c.afterY) << "enemy " << c.enemy << " from " << c.x << "," << c.y;
  }
}

TEST_F(ActorsEnemies, ClosesInSidewaysOnlyInTheScenariosBand) {
  struct Case {
    int16_t scenario, heroY;
    int16_t y;
    int16_t afterX;
  };
  const Case cases[] = {
      {1, 20, 120, 300},  // city: below the band, straight up however far
      {1, 20, 119, 299},  {1, 20, 300, 300},
      {2, 300, 200, 300},  // remulac: above the band, straight down
      {2, 300, 201, 299}, {2, 300, 20, 300},
  };
  for (const Case& c : cases) {
    shell::scenario = c.scenario;
    SetHero(180, c.heroY);
    Put(kSlow, 300, c.y);
    actors::EnemyThink(kSlow);
    EXPECT_EQ(enemies[kSlow].x, c.afterX) << "scenario " << c.scenario << " y " << c.y;
    EXPECT_NE(enemies[kSlow].y, c.y) << "it walks towards the hero's row all the same";
  }
}

TEST_F(ActorsEnemies, TakesBackAStepIntoAWallAndSidestepsOnlyVertically) {
  struct Case {
    int16_t scenario, heroY;
    int enemy;
    int16_t x, y;
    int wallCol, wallRow;
    int16_t afterX, afterY, facing;
  };
  const Case cases[] = {
      // Up into a wall: back, then one step to the right, untested.
      {1, 20, kSlow, 100, 139, 5, 6, 101, 139, 3},
      {1, 20, kFast, 100, 140, 5, 6, 102, 140, 3},
      // Down into a wall: back, then to the left.
      {2, 300, kSlow, 100, 121, 5, 7, 99, 121, 4},
      {2, 300, kFastKind2, 100, 121, 5, 7, 98, 121, 4},
      // Sideways into a wall: back, no sidestep; the facing is set anyway.
      {1, 20, kSlow, 81, 28, 5, 1, 81, 28, 1},
      {2, 300, kSlow, 239, 300, 11, 15, 239, 300, 2},
  };
  for (const Case& c : cases) {
    shell::scenario = c.scenario;
    SetHero(180, c.heroY);
    world::tileMap = {};
    Wall(c.wallCol, c.wallRow);
    Put(c.enemy, c.x, c.y).facing = 0;
    actors::EnemyThink(c.enemy);
    const actors::Enemy& e = enemies[c.enemy];
    EXPECT_EQ(e.x, c.afterX) << "enemy " << c.enemy << " at " << c.x << "," << c.y;
    EXPECT_EQ(e.y, c.afterY) << "enemy " << c.enemy << " at " << c.x << "," << c.y;
    EXPECT_EQ(e.facing, c.facing) << "enemy " << c.enemy << " at " << c.x << "," << c.y;
  }
}

TEST_F(ActorsEnemies, SidestepsIntoAWallAndPastTheMapsRightEdgeUnchecked) {
  SetHero(180, 20);
  // A wall row across the way up, and the sidestep's target a wall too.
  for (int col = 0; col <= 50; ++col) Wall(col, 6);
  Wall(17, 7);
  Put(kSlow, 320, 139);
  for (int frame = 0; frame < 40; ++frame) actors::EnemyThink(kSlow);
  EXPECT_EQ(enemies[kSlow].y, 139);
  EXPECT_EQ(enemies[kSlow].x, 360) << "no tile test, no clamp on the sidestep";
}

TEST_F(ActorsEnemies, PullsACityEnemyBelowTheMapUpToTheBoundWithItsFirstStep) {
  Put(kSlow, 100, 380);
  actors::EnemyThink(kSlow);
  EXPECT_EQ(enemies[kSlow].y, 300);
  Put(kSlow, 100, 300);
  actors::EnemyThink(kSlow);
  EXPECT_EQ(enemies[kSlow].y, 299);
}

TEST_F(ActorsEnemies, AnimatesByKindFacingAndPhase) {
  struct Case {
    int enemy;
    int16_t facing;
    int16_t phases[3];  // sprites for phase 1, 2, 3
  };
  const Case cases[] = {
      {kSlow, 1, {7, 8, 9}},         {kSlow, 2, {10, 11, 12}},      {kSlow, 4, {13, 14, 15}},
      {kSlow, 3, {16, 17, 18}},      {kSlowKind2, 1, {37, 38, 39}}, {kSlowKind2, 2, {40, 41, 42}},
      {kSlowKind2, 3, {43, 44, 45}}, {kSlowKind2, 4, {43, 44, 45}},
  };
  for (const Case& c : cases) {
    for (int p = 1; p <= 3; ++p) {
      shell::animPhase = static_cast<int16_t>(p);
      enemies[c.enemy].facing = c.facing;
      actors::AnimateEnemy(c.enemy);
      EXPECT_EQ(enemies[c.enemy].sprite, c.phases[p - 1])
          << "enemy " << c.enemy << " facing " << c.facing << " phase " << p;
    }
  }
}

TEST_F(ActorsEnemies, ShowsSprite6UntilItsFirstMoveAndAnimatesOnlyWhenItMoved) {
  world::view.cameraX = 0;
  world::view.cameraY = 0;
  Wall(5, 1);
  Wall(5, 6);
  Put(kSlow, 81, 28);  // its only step, sideways, is taken back
  Put(4, 100, 139);    // its step up is taken back, but the sidestep moves it
  Put(5, 240, 150);    // walks up freely
  shell::animPhase = 2;
  actors::UpdateEnemies();

  EXPECT_EQ(Pixel(81 + 5, 28 + 5), 6) << "drawn with sprite 6 before any move";
  EXPECT_EQ(Pixel(240 + 5, 150 + 5), 6);
  EXPECT_EQ(Pixel(240 + 5, 150 + 19), 6) << "drawn where it stood before this frame's move";
  EXPECT_EQ(enemies[kSlow].moved, 0);
  EXPECT_EQ(enemies[kSlow].sprite, 6) << "a step taken back does not animate";
  EXPECT_EQ(enemies[4].moved, -1);
  EXPECT_EQ(enemies[4].sprite, 17) << "the sidestep counts as a move: walking up, phase 2";
  EXPECT_EQ(enemies[5].moved, -1);
  EXPECT_EQ(enemies[5].sprite, 17);

  page_.fill(0);
  shell::animPhase = 3;
  actors::UpdateEnemies();
  EXPECT_EQ(Pixel(240 + 5, 149), 17) << "the next frame shows the walking frame";
  EXPECT_EQ(enemies[5].sprite, 18);
  EXPECT_EQ(enemies[kSlow].sprite, 6);
}

TEST_F(ActorsEnemies, CatchesTheLivingHeroOnceWhenCloserThanTenOnBothAxes) {
  struct Case {
    int16_t x, y;  // before the enemy's own step
    bool caught;
  };
  // Hero at (180, 20); each enemy first steps one pixel towards it.
  const Case cases[] = {
      {190, 30, true},   // then 9 and 9 away
      {191, 30, false},  // then 10 away on x
      {190, 31, false},  // then 10 away on y
      {170, 10, true},   // 9 and 9 on the other side
      {180, 20, true},   // on the spot
      {169, 20, false},
  };
  for (const Case& c : cases) {
    actors::heroAlive = -1;
    actors::particleCount = 0;
    Put(kSlow, c.x, c.y);
    actors::EnemyThink(kSlow);
    EXPECT_EQ(actors::heroAlive, c.caught ? 0 : -1) << c.x << "," << c.y;
    EXPECT_EQ(actors::particleCount, c.caught ? 2 : 0) << c.x << "," << c.y;
  }
  // A dead hero is not caught again.
  actors::heroAlive = 0;
  actors::particleCount = 0;
  Put(kFast, 180, 20);
  actors::EnemyThink(kFast);
  EXPECT_EQ(actors::heroAlive, 0);
  EXPECT_EQ(actors::particleCount, 0);
}

TEST_F(ActorsEnemies, RunOverCountsAKillLeavesMarksAndBringsTheSameEnemyBack) {
  struct Case {
    int enemy;
    int16_t carDestroyed, heroAlive;
  };
  const Case cases[] = {
      {kSlow, 0, -1},
      {kFastKind2, -1, -1},  // a destroyed car still runs enemies over
      {16, 0, 0},            // and so it does after the hero's death
  };
  for (const Case& c : cases) {
    actors::kills = 4;
    actors::particleCount = 0;
    actors::carDestroyed = c.carDestroyed;
    actors::heroAlive = c.heroAlive;
    actors::carX = 150;
    actors::carY = 150;
    actors::Enemy& e = Put(c.enemy, 160, 165);
    e.grenades = 0;
    const actors::Enemy before = e;
    actors::RunOverEnemy(c.enemy);
    EXPECT_EQ(actors::kills, 5) << c.enemy;
    EXPECT_EQ(actors::particleCount, 4) << "one corpse and three splashes";
    EXPECT_EQ(actors::particleX[1], 160 - 8) << "the corpse lies where the enemy died";
    EXPECT_EQ(actors::particleY[1], 165 - 8);
    EXPECT_EQ(e.kind, before.kind);
    EXPECT_EQ(e.speedX, before.speedX);
    EXPECT_TRUE(e.y >= 280 && e.x != 180) << "placed afresh: " << e.x << "," << e.y;
    EXPECT_EQ(e.grenades, c.enemy == 16 ? 1 : 0) << "grenadiers are armed again";
  }
}

TEST_F(ActorsEnemies, RunOverNeedsTheBoxesToOverlap) {
  actors::carX = 150;
  actors::carY = 150;
  const int16_t misses[][2] = {{170, 150}, {150, 170}, {130, 130}, {150, 130 - 1}};
  for (const auto& [x, y] : misses) {
    Put(kSlow, x, y);
    actors::RunOverEnemy(kSlow);
    EXPECT_EQ(actors::kills, 0) << x << "," << y;
    EXPECT_EQ(enemies[kSlow].x, x);
  }
  Put(kSlow, 169, 131);
  actors::RunOverEnemy(kSlow);
  EXPECT_EQ(actors::kills, 1) << "one pixel of overlap is enough";
}

TEST_F(ActorsEnemies, OtherKillsLeaveTheSameMarksButNoScore) {
  actors::kills = 7;
  Put(15, 100, 100).grenades = 0;
  actors::KillEnemy(15);
  EXPECT_EQ(actors::kills, 7);
  EXPECT_EQ(actors::particleCount, 4);
  EXPECT_EQ(enemies[15].grenades, 1);
  EXPECT_GE(enemies[15].y, 280);
}

TEST_F(ActorsEnemies, TestsTheCarAgainstThePositionAfterTheMove) {
  // The car's box ends at row 140; the enemy's starts at 141 and steps to 140.
  actors::carX = 100;
  actors::carY = 121;
  Put(kSlow, 100, 141);
  actors::UpdateEnemies();
  EXPECT_EQ(actors::kills, 1);
}

TEST_F(ActorsEnemies, ThrowsOnlyWithAGrenadeAndTheCarCloseAboutOnceInEightFrames) {
  struct Case {
    int enemy;
    int16_t carX, carY;  // the enemy stands at (100, 149) after its step up
    int minThrows, maxThrows;
  };
  const Case cases[] = {
      {15, 139, 188, 16, 48},                        // 39 away on both axes: in range
      {17, 61, 110, 16, 48},  {16, 140, 188, 0, 0},  // 40 away on x
      {16, 139, 189, 0, 0},                          // 40 away on y
      {14, 120, 160, 0, 0},                          // no grenade
  };
  for (const Case& c : cases) {
    actors::carX = c.carX;
    actors::carY = c.carY;
    int throws = 0;
    // Every low byte of the state once: the draws after the reseeds run
    // through all the values the clock allows.
    for (uint32_t low = 0; low < 256; ++low) {
      actors::Enemy& e = Put(c.enemy, 100, 150);
      e.grenades = c.enemy == 14 ? 0 : 1;
      e.bombActive = 0;
      actors::randomState = low;
      actors::EnemyThink(c.enemy);
      if (e.bombActive == -1) {
        ++throws;
        EXPECT_EQ(e.grenades, 0);
        EXPECT_EQ(e.fuse, 1) << "the grenade's first step comes in the same turn";
      }
    }
    EXPECT_GE(throws, c.minThrows) << "enemy " << c.enemy << " car " << c.carX << "," << c.carY;
    EXPECT_LE(throws, c.maxThrows) << "enemy " << c.enemy << " car " << c.carX << "," << c.carY;
  }
}

TEST_F(ActorsEnemies, PlacesAfterAReseed) {
  // The same clock and low byte give the same place whatever the upper bits.
  const uint32_t states[] = {0x000017, 0x5A5A17, 0xFFFF17};
  Put(kSlow, 0, 0);
  actors::randomState = states[0];
  actors::PlaceEnemy(kSlow);
  const int16_t x = enemies[kSlow].x;
  const int16_t y = enemies[kSlow].y;
  for (uint32_t state : states) {
    actors::randomState = state;
    actors::PlaceEnemy(kSlow);
    EXPECT_EQ(enemies[kSlow].x, x) << std::hex << state;
    EXPECT_EQ(enemies[kSlow].y, y) << std::hex << state;
  }
}

TEST_F(ActorsEnemies, DrawsOneRandomNumberForEveryEnemyEveryFrameAfterAReseed) {
  // Within one clock step the reseeds leave the low byte alone, and the low
  // byte of the state steps on by itself: 32 draws move it 32 steps.
  auto lowByteStep = [](uint32_t low) { return (low * 16598013u + 12820163u) & 0xFF; };
  uint32_t expected = 0x42;
  for (int k = 0; k < actors::kEnemyCount; ++k) expected = lowByteStep(expected);
  const auto start = enemies;
  uint32_t finalStates[2];
  const uint32_t upperBits[2] = {0x000000, 0xABCD00};
  for (int run = 0; run < 2; ++run) {
    enemies = start;
    actors::randomState = upperBits[run] | 0x42;
    actors::UpdateEnemies();
    EXPECT_EQ(actors::randomState & 0xFF, expected);
    finalStates[run] = actors::randomState;
  }
  EXPECT_EQ(finalStates[0], finalStates[1]) << "the clock, not the old state, sets the upper bits";
  EXPECT_EQ(actors::kills, 0);
  EXPECT_EQ(actors::particleCount, 0);
}

}  // namespace
