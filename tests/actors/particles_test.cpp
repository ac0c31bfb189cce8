/*
 * Checks how corpses, blood and wreck pieces are created, slide, come to rest and are drawn. The
 * parallel particle arrays share one index that starts at 1, and particleCount is the last live
 * slot. The Spawn functions fill a slot with the help of random draws, and UpdateParticles then
 * moves and draws the live ones once per frame. Tests of movement write slots directly with
 * SetParticle, while the spawn tests check ranges or replay the generator to predict exact values.
 */
#include "actors/particles.h"

#include <gtest/gtest.h>

#include <vector>

#include "actors/random.h"
#include "actors/weapons_fixture.h"
#include "shared/enemy.h"
#include "world/map.h"

namespace {

using actors::particleCount;
using actors::particleDirection;
using actors::particleSprite;
using actors::particleTimer;
using actors::particleX;
using actors::particleY;

class ActorsParticles : public actors_testing::WeaponsTest {};

// Puts one particle directly into slot `p`.
void SetParticle(int p, int16_t timer, int16_t direction, int16_t x, int16_t y,
                 int16_t sprite = 22) {
  // Leaves particleCount alone, so the caller decides whether the slot is live.
  particleTimer[p] = timer;
  particleDirection[p] = direction;
  particleX[p] = x;
  particleY[p] = y;
  particleSprite[p] = sprite;
}

TEST_F(ActorsParticles, SlidesWhileTheTimerRunsThenLiesStill) {
  struct Case {
    int16_t timer;
    int16_t direction;
    int16_t endX, endY;  // from (100, 100), after ten frames
  };
  // Directions 0 to 3 are right, left, down and up. A particle slides one frame fewer than its
  // timer says, 3 pixels each time, so 6 gives five slides, 100 + 15 = 115, and 1 gives none.
  const Case cases[] = {
      {6, 0, 115, 100},  // five slides of 3 to the right
      {6, 1, 85, 100},  {6, 2, 100, 115},
      {6, 3, 100, 85},  {2, 0, 103, 100},  // a corpse slides once
      {1, 2, 100, 100},                    // the last frame of sliding is already spent
      {0, 3, 100, 100},
  };
  for (const Case& c : cases) {
    particleCount = 1;
    SetParticle(1, c.timer, c.direction, 100, 100);
    for (int frame = 0; frame < 10; ++frame) actors::UpdateParticles();
    EXPECT_EQ(particleX[1], c.endX) << "timer " << c.timer << " direction " << c.direction;
    EXPECT_EQ(particleY[1], c.endY) << "timer " << c.timer << " direction " << c.direction;
    EXPECT_EQ(particleTimer[1], 0);
  }
}

TEST_F(ActorsParticles, PutsASlidingParticleBackToThreeAtTheLeftAndTopEdges) {
  struct Case {
    int16_t timer, direction, x, y;
    int16_t wantX, wantY;
  };
  // The limit applies after the slide: 3 - 3 = 0 goes back to 3, while 4 - 3 = 1 stays. Both axes
  // are held whatever the direction, as (-5, 0) sliding right would reach (-2, 0) and ends at (3,
  // 3).
  const Case cases[] = {
      {6, 1, 2, 50, 3, 50},  // 2 - 3 = -1: back to 3
      {6, 1, 4, 50, 1, 50},  // 1 is still on the map
      {6, 3, 50, 3, 50, 3},  // 0: back to 3
      {6, 3, 50, 4, 50, 1},
      {6, 0, -5, 0, 3, 3},  // a sliding particle off both edges is put back on both
      {1, 1, 0, 0, 0, 0},   // only while sliding: a resting one stays where it lies
  };
  for (const Case& c : cases) {
    particleCount = 1;
    SetParticle(1, c.timer, c.direction, c.x, c.y);
    actors::UpdateParticles();
    EXPECT_EQ(particleX[1], c.wantX) << c.x << "," << c.y << " direction " << c.direction;
    EXPECT_EQ(particleY[1], c.wantY) << c.x << "," << c.y << " direction " << c.direction;
  }
}

TEST_F(ActorsParticles, DrawsEveryLiveParticleTenPixelsRightOfAndBelowItsPosition) {
  world::view.cameraX = 40;
  world::view.cameraY = 60;
  particleCount = 2;
  SetParticle(1, 0, 0, 100, 100, 22);
  SetParticle(2, 2, 2, 150, 90, 19);   // slides to (150, 93) first
  SetParticle(3, 0, 0, 200, 100, 23);  // beyond particleCount: not live
  const std::vector<uint8_t> empty = BackPage();
  actors::UpdateParticles();
  // The first particle lands at 100 - 40 + 10 = 70 and 100 - 60 + 10 = 50. The second slides
  // before it is drawn, so its row is 93 - 60 + 10 = 43.
  const std::vector<uint8_t> want = WithSprite(WithSprite(empty, 22, 70, 50), 19, 120, 43);
  EXPECT_TRUE(BackPage() == want);
}

TEST_F(ActorsParticles, OverwritesTheLastSlotOnceAllFifteenHundredAreUsed) {
  for (int k = 0; k < actors::kMaxParticles; ++k) actors::SpawnDebris(1);
  ASSERT_EQ(particleCount, 1500);
  SetParticle(1499, 0, 0, 11, 12, 33);
  SetParticle(1500, 0, 0, 13, 14, 34);
  actors::SpawnDebris(3);
  EXPECT_EQ(particleCount, 1500);
  EXPECT_EQ(particleSprite[1500], 55) << "the new particle replaced slot 1500";
  EXPECT_EQ(particleTimer[1500], 6);
  EXPECT_EQ(particleSprite[1499], 33) << "earlier slots stay";
  EXPECT_EQ(particleX[1499], 11);
  // A full list still yields a slot number, the last one, so a spawn then replaces a particle
  // instead of failing.
  EXPECT_EQ(actors::AddParticle(), 1500);
}

TEST_F(ActorsParticles, LeavesACorpseAtTheEnemyWithItsKindsBody) {
  struct Case {
    int i;  // enemies 1..18 are kind 1, 19..32 kind 2
    int16_t firstSprite;
  };
  const Case cases[] = {{3, 19}, {25, 46}};
  for (const Case& c : cases) {
    actors::enemies[c.i].x = 100;
    actors::enemies[c.i].y = 100;
    for (int k = 0; k < 20; ++k) {
      particleCount = 0;
      actors::SpawnCorpse(c.i);
      ASSERT_EQ(particleCount, 1);
      // A corpse is placed 8 pixels left of and above the enemy, 100 - 8 = 92, without a random
      // offset.
      EXPECT_EQ(particleX[1], 92);
      EXPECT_EQ(particleY[1], 92);
      EXPECT_EQ(particleTimer[1], 2);
      EXPECT_GE(particleDirection[1], 0);
      EXPECT_LE(particleDirection[1], 2) << "a body never slides up";
      EXPECT_GE(particleSprite[1], c.firstSprite);
      EXPECT_LE(particleSprite[1], c.firstSprite + 1);
    }
  }
}

TEST_F(ActorsParticles, SplashesBloodAroundTheFigureButNeverUpwards) {
  actors::enemies[7].x = 100;
  actors::enemies[7].y = 60;
  for (int k = 0; k < 40; ++k) {
    particleCount = 0;
    if (k % 2 == 0) {
      actors::SpawnBlood(7);
    } else {
      actors::SpawnHeroBlood();  // the hero at (180, 20)
    }
    const int16_t x0 = k % 2 == 0 ? 100 : 180;
    const int16_t y0 = k % 2 == 0 ? 60 : 20;
    ASSERT_EQ(particleCount, 1);
    // The offset is a draw from 0 to 4 less 4, so blood starts at most 4 pixels left of or above
    // the figure.
    EXPECT_GE(particleX[1], x0 - 4);
    EXPECT_LE(particleX[1], x0);
    EXPECT_GE(particleY[1], y0 - 4);
    EXPECT_LE(particleY[1], y0);
    EXPECT_LE(particleDirection[1], 2);
    EXPECT_TRUE(particleSprite[1] == 22 || particleSprite[1] == 23);
    EXPECT_EQ(particleTimer[1], 6);
  }
}

TEST_F(ActorsParticles, ThrowsWreckPiecesLeftUpAndDown) {
  struct Case {
    int k;
    int16_t direction, sprite;
  };
  // The piece number alone fixes direction and sprite, and only the position is random. The pieces
  // go left, up and down, as directions 1, 3 and 2.
  const Case cases[] = {{1, 1, 54}, {2, 3, 54}, {3, 2, 55}};
  actors::carX = 60;
  actors::carY = 80;
  for (const Case& c : cases) {
    particleCount = 0;
    actors::SpawnDebris(c.k);
    EXPECT_EQ(particleDirection[1], c.direction) << c.k;
    EXPECT_EQ(particleSprite[1], c.sprite) << c.k;
    EXPECT_EQ(particleTimer[1], 6);
    EXPECT_GE(particleX[1], 56);
    EXPECT_LE(particleX[1], 60);
    EXPECT_GE(particleY[1], 76);
    EXPECT_LE(particleY[1], 80);
  }
}

// One draw of the generator, with or without a reseed just before it.
struct Draw {
  bool reseed;
  int16_t n;
};

// Runs the real generator through the given draws and returns their results. It leaves randomState
// as those draws left it, and callers take that as the state the spawn must end in, so they have
// to save it before setting randomState back to the start.
std::vector<int16_t> Expected(uint32_t state, std::vector<Draw> draws) {
  actors::randomState = state;
  std::vector<int16_t> values;
  for (Draw d : draws) {
    if (d.reseed) actors::ReseedFromClock();
    values.push_back(actors::RandomBelow(d.n));
  }
  return values;
}

TEST_F(ActorsParticles, MakesItsRandomDrawsInTableOrderWithTheStatedReseeds) {
  actors::enemies[5].x = 100;
  actors::enemies[5].y = 100;
  actors::enemies[25].x = 100;
  actors::enemies[25].y = 100;
  actors::carX = 100;
  actors::carY = 100;
  // Different low bytes give different draws after the same reseed, so a
  // missing or extra reseed or a swapped draw shows.
  const uint32_t starts[] = {327680, 0x123456, 0xABCDEF, 0x00FF01};
  // The low bytes are 0x00, 0x56, 0xEF and 0x01, as 327680 is 0x50000. Replay and spawn must both
  // see the same clock reading, because each reseed takes the upper bits of the state from it.
  for (uint32_t start : starts) {
    // Blood: direction, a, b, sprite, each after its own reseed.
    std::vector<int16_t> want = Expected(start, {{true, 3}, {true, 5}, {true, 5}, {true, 2}});
    uint32_t after = actors::randomState;
    actors::randomState = start;
    particleCount = 0;
    actors::SpawnBlood(5);
    EXPECT_EQ(particleDirection[1], want[0]);
    EXPECT_EQ(particleX[1], 100 + want[1] - 4);
    EXPECT_EQ(particleY[1], 100 + want[2] - 4);
    EXPECT_EQ(particleSprite[1], 22 + want[3]);
    // Equal values alone would miss a further draw after the last one used; the end state shows
    // it.
    EXPECT_EQ(actors::randomState, after);

    // Corpse: a reseed before the direction only.
    want = Expected(start, {{true, 3}, {false, 2}});
    after = actors::randomState;
    actors::randomState = start;
    particleCount = 0;
    actors::SpawnCorpse(25);
    EXPECT_EQ(particleDirection[1], want[0]);
    EXPECT_EQ(particleSprite[1], 46 + want[1]);
    EXPECT_EQ(actors::randomState, after);

    // Wreck pieces: a and b, each after its own reseed.
    want = Expected(start, {{true, 5}, {true, 5}});
    after = actors::randomState;
    actors::randomState = start;
    particleCount = 0;
    actors::SpawnDebris(2);
    EXPECT_EQ(particleX[1], 100 + want[0] - 4);
    EXPECT_EQ(particleY[1], 100 + want[1] - 4);
    EXPECT_EQ(actors::randomState, after);
  }
}

}  // namespace
