/*
 * Checks an enemy's grenade from the throw through flight, rest and blast to its removal.
 * ThrowGrenade places the grenade and resets its counters, and each GrenadeStep then takes it one
 * frame further, so what a test sees depends on how many steps it runs. The grenade's state lives
 * in the thrower's own entry of the enemies array, with its aim in grenadeAim at the same index.
 * Tests either start with a throw or use LyingGrenade to begin just before the blast.
 */
#include "actors/grenades.h"

#include <gtest/gtest.h>

#include <vector>

#include "actors/enemies.h"
#include "actors/particles.h"
#include "actors/weapons_fixture.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace {

using actors::enemies;
using actors::grenadeAim;

// Must be an enemy that receives a grenade whenever it is placed, since the blast test expects its
// grenades back at 1 after it dies.
constexpr int kThrower = 15;

class ActorsGrenades : public actors_testing::WeaponsTest {
 protected:
  // Enemy kThrower at (x, y) throws, with the given aim.
  static void Throw(int16_t x, int16_t y, int16_t aim) {
    enemies[kThrower].x = x;
    enemies[kThrower].y = y;
    actors::ThrowGrenade(kThrower);
    // ThrowGrenade sets the aim itself, to 1 or 2, so the wanted aim has to be written after the
    // call.
    grenadeAim[kThrower] = aim;
  }

  // A grenade of enemy kThrower lying at (bombX, bombY), in blast frame 1
  // after the next step.
  static void LyingGrenade(int16_t bombX, int16_t bombY) {
    actors::Enemy& e = enemies[kThrower];
    e.bombActive = -1;
    // The fuse counts steps since the throw. With 13 already done, the next GrenadeStep is the
    // fourteenth, the one that opens the blast.
    e.fuse = 13;
    e.blastFrame = 0;
    e.bombX = bombX;
    e.bombY = bombY;
  }
};

TEST_F(ActorsGrenades, ThrowsFromAboveAndLeftOfTheThrowerAndUsesItsGrenade) {
  enemies[kThrower].x = 100;
  enemies[kThrower].y = 100;
  enemies[kThrower].fuse = 7;
  enemies[kThrower].blastFrame = 3;
  actors::ThrowGrenade(kThrower);
  const actors::Enemy& e = enemies[kThrower];
  EXPECT_EQ(e.bombActive, -1);
  EXPECT_EQ(e.grenades, 0);
  EXPECT_EQ(e.fuse, 0);
  EXPECT_EQ(e.blastFrame, 0);
  EXPECT_EQ(e.bombX, 90);
  EXPECT_EQ(e.bombY, 90);
  EXPECT_TRUE(grenadeAim[kThrower] == 1 || grenadeAim[kThrower] == 2);
}

TEST_F(ActorsGrenades, FliesNineFramesTowardsTheHerosSideAndStopsAtTheEdges) {
  struct Case {
    int16_t scenario, aim, x, y;
    int16_t lieX, lieY;
  };
  // The grenade starts 10 left of and 10 above the thrower and moves 3 pixels vertically per
  // frame, so from (100, 100) it rises from 90 to 90 - 9 * 3 = 63 or falls to 117. Aim 2 adds 9 *
  // 2 = 18 to x. From x = -5 the first drift gives -3, which is held at 0, and the other eight
  // frames make 16.
  const Case cases[] = {
      {1, 1, 100, 100, 90, 63},   // city: up
      {1, 2, 100, 100, 108, 63},  // drifting 2 to the right each frame
      {2, 1, 100, 100, 90, 117},  // remulac: down
      {2, 2, 100, 100, 108, 117},
      {1, 2, 5, 20, 16, 0},  // starts at (-5, 10): held at 0 on both axes
      {1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    shell::scenario = c.scenario;
    Throw(c.x, c.y, c.aim);
    for (int frame = 1; frame <= 13; ++frame) {
      actors::GrenadeStep(kThrower);
      EXPECT_GE(enemies[kThrower].bombX, 0);
      EXPECT_GE(enemies[kThrower].bombY, 0);
      if (frame >= 9) {
        EXPECT_EQ(enemies[kThrower].bombX, c.lieX) << "frame " << frame;
        EXPECT_EQ(enemies[kThrower].bombY, c.lieY) << "frame " << frame;
      }
    }
  }
}

TEST_F(ActorsGrenades, LiesStillFourFramesExplodesForFiveAndIsGoneFromTheNineteenth) {
  Throw(100, 100, 1);
  const actors::Enemy& e = enemies[kThrower];
  for (int frame = 1; frame <= 19; ++frame) {
    platform::ClearPage(platform::backPageSeg, 0);
    actors::GrenadeStep(kThrower);
    const int16_t blast = frame < 14 ? 0 : static_cast<int16_t>(frame - 13);
    if (frame <= 18) {
      EXPECT_EQ(e.bombActive, -1) << "frame " << frame;
      EXPECT_EQ(e.blastFrame, blast) << "frame " << frame;
    } else {
      EXPECT_EQ(e.bombActive, 0);
      EXPECT_TRUE(BackPage() == std::vector<uint8_t>(host::kPageBytes, 0)) << "nothing drawn";
    }
  }
}

TEST_F(ActorsGrenades, DrawsTheGrenadeInsideItsSquareAndTheBlastOverIt) {
  world::view.cameraX = 30;
  world::view.cameraY = 10;
  const std::vector<uint8_t> empty(host::kPageBytes, 0);
  Throw(100, 100, 1);
  actors::GrenadeStep(kThrower);  // (90, 87)
  // On screen the grenade is at 90 - 30 + 10 = 70 and 87 - 10 + 10 = 87; the added 10 puts it
  // inside its square. The blast sprites below go without it, at (60, 53).
  EXPECT_TRUE(BackPage() == WithSprite(empty, 35, 70, 87));

  LyingGrenade(90, 63);
  const int16_t sprites[] = {4, 5, 6, 5, 4};
  for (int16_t sprite : sprites) {
    platform::ClearPage(platform::backPageSeg, 0);
    actors::GrenadeStep(kThrower);
    EXPECT_TRUE(BackPage() == WithSprite(empty, sprite, 60, 53))
        << "blast frame " << enemies[kThrower].blastFrame;
  }
}

TEST_F(ActorsGrenades, DestroysTheCarWithinThirteenPixelsOnBothAxes) {
  struct Case {
    int16_t dx, dy;
    bool hit;
  };
  const Case cases[] = {{13, 13, true}, {-13, -13, true}, {14, 0, false}, {0, -14, false}};
  for (const Case& c : cases) {
    actors::carDestroyed = 0;
    actors::particleCount = 0;
    LyingGrenade(90, 63);
    // The car's reach is measured from bombX and bombY themselves, not from the blast's middle 10
    // pixels further on, which counts for the hero and the enemies.
    actors::carX = static_cast<int16_t>(90 + c.dx);
    actors::carY = static_cast<int16_t>(63 + c.dy);
    actors::GrenadeStep(kThrower);
    EXPECT_EQ(actors::carDestroyed, c.hit ? -1 : 0) << c.dx << "," << c.dy;
    EXPECT_EQ(actors::particleCount, c.hit ? 3 : 0) << c.dx << "," << c.dy;
  }
}

TEST_F(ActorsGrenades, GivesACarLeftInReachWreckPiecesInAllFiveBlastFrames) {
  LyingGrenade(90, 63);
  actors::carX = 95;
  actors::carY = 60;
  // The sixth step only retires the grenade, so five blast frames of three pieces make 15,
  // although the car is destroyed from the first.
  for (int frame = 1; frame <= 6; ++frame) actors::GrenadeStep(kThrower);
  EXPECT_EQ(actors::carDestroyed, -1);
  EXPECT_EQ(actors::particleCount, 15);
}

TEST_F(ActorsGrenades, KillsTheHeroWithinElevenPixelsOfTheBlastsMiddleOnce) {
  struct Case {
    int16_t dx, dy;  // of the hero from (bombX + 10, bombY + 10)
    bool hit;
  };
  const Case cases[] = {{11, 11, true}, {-11, -11, true}, {12, 0, false}, {0, 12, false}};
  for (const Case& c : cases) {
    host::testing::AdvanceMs(200);  // the previous case's sound is over
    shell::soundOn = -1;
    actors::particleCount = 0;
    actors::heroAlive = -1;
    world::heroX = static_cast<int16_t>(100 + c.dx);
    world::heroY = static_cast<int16_t>(73 + c.dy);
    LyingGrenade(90, 63);
    for (int frame = 1; frame <= 5; ++frame) actors::GrenadeStep(kThrower);
    EXPECT_EQ(actors::heroAlive, c.hit ? 0 : -1) << c.dx << "," << c.dy;
    EXPECT_EQ(actors::particleCount, c.hit ? 2 : 0) << "two splashes, once";
    EXPECT_EQ(host::SpeakerQueueLength(), c.hit ? 2 : 0) << "one sound, once";
  }
}

TEST_F(ActorsGrenades, KillsEveryEnemyNearTheBlastsMiddleThrowerIncludedWithoutScoring) {
  shell::soundOn = -1;
  actors::kills = 2;
  LyingGrenade(90, 63);
  // The middle is (100, 73).
  enemies[3].x = 112;
  enemies[3].y = 61;
  enemies[20].x = 88;
  enemies[20].y = 85;
  enemies[kThrower].x = 100;
  enemies[kThrower].y = 73;
  enemies[21].x = 113;  // one pixel too far
  enemies[21].y = 73;
  enemies[22].x = 100;
  enemies[22].y = 60;
  actors::GrenadeStep(kThrower);
  // Twelve pixels on both axes is still deadly and 13 on one is not, so enemies 3, 20 and the
  // thrower die. Each leaves a corpse and three splashes, 3 * 4 = 12 particles.
  EXPECT_EQ(actors::particleCount, 12) << "three corpses with their blood";
  EXPECT_EQ(host::SpeakerQueueLength(), 6) << "one sound per enemy";
  EXPECT_EQ(actors::kills, 2);
  EXPECT_GE(enemies[3].y, 280) << "re-placed in the city's start rows";
  EXPECT_GE(enemies[20].y, 280);
  EXPECT_EQ(enemies[21].x, 113);
  EXPECT_EQ(enemies[22].y, 60);
  EXPECT_EQ(enemies[kThrower].grenades, 1) << "the thrower has a new grenade";
  EXPECT_EQ(enemies[kThrower].bombX, 90) << "its grenade goes on where it lies";
  EXPECT_EQ(enemies[kThrower].blastFrame, 1);
}

TEST_F(ActorsGrenades, ANewThrowRestartsAGrenadeStillOut) {
  Throw(100, 100, 1);
  for (int frame = 1; frame <= 5; ++frame) actors::GrenadeStep(kThrower);
  enemies[kThrower].grenades = 1;  // killed and armed again
  Throw(200, 300, 2);
  // From (200, 300) the grenade starts anew at (190, 290), and one step with aim 2 takes it to
  // (192, 287).
  actors::GrenadeStep(kThrower);
  EXPECT_EQ(enemies[kThrower].fuse, 1);
  EXPECT_EQ(enemies[kThrower].bombX, 192);
  EXPECT_EQ(enemies[kThrower].bombY, 287);
}

}  // namespace
