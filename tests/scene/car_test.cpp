/*
 * Checks one frame of the car at a time: how far it moves, how it bounces and is clamped, which
 * picture it draws at which angle, and whether it runs over the hero. The tests write the game's
 * globals, call the car step once through a helper, then read back the same globals, the drawn
 * page or the speaker queue. Because that state outlives a step, loops over cases have to set
 * position, map, page and counters again before each call.
 */
#include "scene/car.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "actors/particles.h"
#include "host/host.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/fixture.h"
#include "world/map.h"

namespace {

using world_testing::WorldTest;

class WorldCar : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetHero(20, 20);  // out of the way of the car's tests
    actors::carX = 160;
    actors::carY = 150;
  }

  // Position is left alone on purpose: a caller sets it first, or calls twice in a row to follow
  // the car over two frames.
  static void Drive(int16_t heading, int16_t velX, int16_t velY) {
    actors::carHeading = heading;
    actors::carVelX = velX;
    actors::carVelY = velY;
    scene::CarStep();
  }
};

TEST_F(WorldCar, StepsByTheTableOfItsHeadingWhateverThePosition) {
  // Headings whose steps have the same size share a row; a heading of 0 only fills up the array.
  // The direction comes from the sign of the velocity, not from the heading.
  struct Group {
    int16_t headings[4];
    int xSteps[7];  // for the absolute velocity 1..7
    int ySteps[7];
  };
  const Group groups[] = {
      {{1, 9, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7}},
      {{2, 8, 10, 16}, {0, 1, 1, 2, 2, 2, 3}, {1, 2, 3, 4, 5, 6, 6}},
      {{3, 7, 11, 15}, {1, 1, 2, 3, 4, 4, 5}, {1, 1, 2, 3, 4, 4, 5}},
      {{4, 6, 12, 14}, {1, 2, 3, 4, 5, 6, 6}, {0, 1, 1, 2, 2, 2, 3}},
      {{5, 13, 0, 0}, {1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0}},
  };
  const int16_t starts[][2] = {{160, 150}, {37, 211}};
  for (const Group& g : groups) {
    for (int16_t heading : g.headings) {
      if (heading == 0) continue;
      for (int v = 1; v <= 7; ++v) {
        // The two velocities get opposite signs, so a step that mixed up the axes' signs would
        // show. Heading 2 with velocity 7 and -7 moves x by 3 and y by -6.
        for (const int sign : {1, -1}) {
          for (const auto& start : starts) {
            actors::carX = start[0];
            actors::carY = start[1];
            Drive(heading, static_cast<int16_t>(sign * v), static_cast<int16_t>(-sign * v));
            EXPECT_EQ(actors::carX - start[0], sign * g.xSteps[v - 1])
                << "heading " << heading << " velocity " << sign * v;
            EXPECT_EQ(actors::carY - start[1], -sign * g.ySteps[v - 1])
                << "heading " << heading << " velocity " << -sign * v;
            EXPECT_EQ(actors::carVelX, sign * v) << "the move keeps the velocities";
            EXPECT_EQ(actors::carVelY, -sign * v);
          }
        }
      }
    }
  }
}

// Each heading is worth 22.5 degrees counted from heading 1, so 5 gives 4 * 22.5 = 90. The order
// of the calls matters: the strayed headings 0 and 17 must still show the 337.5 left by heading
// 16.
TEST_F(WorldCar, TurnsTheHeadingIntoDegreesAndKeepsTheAngleForAStrayHeading) {
  Drive(5, 0, 0);
  EXPECT_EQ(scene::carAngle, 90.0f);
  Drive(16, 0, 0);
  EXPECT_EQ(scene::carAngle, 337.5f);
  Drive(0, 0, 0);
  EXPECT_EQ(scene::carAngle, 337.5f);
  Drive(17, 0, 0);
  EXPECT_EQ(scene::carAngle, 337.5f);
}

TEST_F(WorldCar, BouncesOffWallsByReversingBothVelocities) {
  struct Case {
    int16_t x, y, heading, velX, velY;
    int wallCol, wallRow;
    int16_t afterVelX, afterVelY;
  };
  // Walls are given in tiles of 20 pixels. In the first case the step from y 40 to 35 would enter
  // row 1, which covers y 20 to 39, so the car stays at 40.
  const Case cases[] = {
      // Up into a wall: stays, and both components turn, the idle x one too.
      {100, 40, 1, 3, -5, 5, 1, -3, 5},
      // Right into a wall while the y component does nothing at heading 5.
      {100, 100, 5, 4, -2, 6, 5, -4, 2},
      // Diagonally: the x step alone would hit.
      {100, 100, 3, 7, 7, 6, 5, -7, -7},
  };
  for (const Case& c : cases) {
    world::tileMap = {};
    Wall(c.wallCol, c.wallRow);
    actors::carX = c.x;
    actors::carY = c.y;
    Drive(c.heading, c.velX, c.velY);
    EXPECT_EQ(actors::carX, c.x) << "heading " << c.heading;
    EXPECT_EQ(actors::carY, c.y) << "heading " << c.heading;
    EXPECT_EQ(actors::carVelX, c.afterVelX) << "heading " << c.heading;
    EXPECT_EQ(actors::carVelY, c.afterVelY) << "heading " << c.heading;
  }
  // The next frame carries it back out.
  world::tileMap = {};
  Wall(5, 1);
  actors::carX = 100;
  actors::carY = 40;
  Drive(1, 0, -5);
  // Takes the velocities the bounce left behind: -5 has become 5, which moves the car from 40 to
  // 45.
  Drive(1, actors::carVelX, actors::carVelY);
  EXPECT_EQ(actors::carY, 45);
}

TEST_F(WorldCar, StaysOnThePlayfieldWhileItMoves) {
  struct Case {
    int16_t x, y, heading, velX, velY;
    int16_t afterX, afterY;
  };
  // Moving means a velocity other than 0, not an actual step: at heading 1 an x velocity of 2
  // moves nothing, yet it is enough to pull the car from -5,400 to 0,300.
  const Case cases[] = {
      {0, 100, 13, -3, 0, 0, 100},    // left: -3 tests column 0, then the clamp
      {319, 100, 5, 3, 0, 320, 100},  // right edge at 20 * 17 - 20
      {100, 1, 1, 0, -4, 100, 0},     // top
      {100, 299, 9, 0, 5, 100, 300},  // bottom edge at 20 * 16 - 20
      {-5, 400, 1, 2, 0, 0, 300},     // a moving car is pulled in on both axes
      {-5, 400, 1, 0, 0, -5, 400},    // a car at rest is not
  };
  for (const Case& c : cases) {
    actors::carX = c.x;
    actors::carY = c.y;
    Drive(c.heading, c.velX, c.velY);
    EXPECT_EQ(actors::carX, c.afterX) << c.x << "," << c.y;
    EXPECT_EQ(actors::carY, c.afterY) << c.x << "," << c.y;
    EXPECT_EQ(actors::carVelX, c.velX) << "the clamp keeps the velocity";
    EXPECT_EQ(actors::carVelY, c.velY);
  }
}

TEST_F(WorldCar, IsDrawnRotatedWithTheSpriteOfItsStateBeforeItMoves) {
  struct Case {
    int16_t kills, destroyed, sprite;
  };
  // More than 20 kills change the sprite, and a destroyed car (-1) shows 53 whatever the kills.
  // The sprite number is also the pixel value expected on the page.
  const Case cases[] = {{0, 0, 1}, {20, 0, 1}, {21, 0, 26}, {5, -1, 53}, {25, -1, 53}};
  world::view.cameraX = 20;
  world::view.cameraY = 10;
  for (const Case& c : cases) {
    page_.fill(0);
    actors::kills = c.kills;
    actors::carDestroyed = c.destroyed;
    // The step below moves the car by 7, so without this the next case would start at 167.
    actors::carX = 160;
    actors::carY = 150;
    Drive(5, 7, 0);
    EXPECT_EQ(actors::carX, 167);
    // Turned by 90 degrees, the square covers screen columns 141..161 of the
    // box it stood in; drawn after the move it would start at column 148.
    EXPECT_EQ(Pixel(141, 150), c.sprite) << "kills " << c.kills;
    EXPECT_EQ(Pixel(161, 150), c.sprite) << "kills " << c.kills;
    EXPECT_EQ(Pixel(140, 150), 0);
  }
}

TEST_F(WorldCar, DrawsAtTheHeadingsAngleRoundedHalfToEven) {
  // Multiples of 22.5 with halves going to the even degree: 22.5 becomes 22, but 67.5 becomes 68.
  const int16_t angles[16] = {0,   22,  45,  68,  90,  112, 135, 158,
                              180, 202, 225, 248, 270, 292, 315, 338};
  const int32_t car = platform::RecordPos(platform::spriteIndex, 1);
  // The reference picture: sprite 1 alone on an empty page, at 140,140, which is the car's 160,150
  // less the camera's 20,10.
  auto drawnAt = [&](int16_t angle) {
    std::array<uint8_t, host::kPageBytes> page{};
    platform::PutSpriteRotated(page.data(), 140, 140, angle, platform::spriteSheet, car);
    return page;
  };
  world::view.cameraX = 20;
  world::view.cameraY = 10;
  for (int16_t heading = 1; heading <= 16; ++heading) {
    page_.fill(0);
    actors::carX = 160;
    actors::carY = 150;
    Drive(heading, 0, 0);
    const int16_t angle = angles[heading - 1];
    EXPECT_TRUE(page_ == drawnAt(angle)) << "heading " << heading << " angle " << angle;
    if (heading % 2 == 0) {
      // The angle lies halfway between two degrees; the odd neighbour would
      // draw differently.
      const int16_t halfDown = static_cast<int16_t>((heading - 1) * 45 / 2);
      // The neighbour on the other side of the half: 23 for heading 2, drawn at 22, and 67 for
      // heading 4, drawn at 68. If both looked alike, the comparison above could not tell the
      // rounding.
      const int16_t other = static_cast<int16_t>(angle == halfDown ? halfDown + 1 : halfDown);
      ASSERT_FALSE(drawnAt(other) == drawnAt(angle)) << "heading " << heading;
    }
  }
}

class WorldRunOverHero : public WorldCar {
 protected:
  // The sound switch is a global that would otherwise stay on for the tests that follow.
  void TearDown() override {
    shell::soundOn = 0;
    WorldCar::TearDown();
  }
};

TEST_F(WorldRunOverHero, KillsTheLivingHeroOnceWithBloodAndSound) {
  struct Case {
    int16_t carX, carY;
    int16_t heroAliveBefore, soundOn;
    int16_t heroAliveAfter;
    int blood;
    bool sound;
  };
  // Flags are -1 for yes and 0 for no. The boxes are 20 pixels wide: a car at x 119 shares column
  // 119 with the hero's 100 to 119, one at 120 shares none.
  const Case cases[] = {
      {100, 100, -1, -1, 0, 3, true},   {100, 100, -1, 0, 0, 3, false},
      {119, 81, -1, -1, 0, 3, true},     // corners overlap by one pixel
      {120, 100, -1, -1, -1, 0, false},  // side by side, no overlap
      {100, 100, 0, -1, 0, 0, false},    // the dead hero: no sound, no more blood
  };
  for (const Case& c : cases) {
    // Started anew for each case, since sound still queued from the case before would count as
    // this one's.
    ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
    SetHero(100, 100);
    actors::particleCount = 0;
    actors::heroAlive = c.heroAliveBefore;
    shell::soundOn = c.soundOn;
    actors::carX = c.carX;
    actors::carY = c.carY;
    Drive(1, 0, 0);
    EXPECT_EQ(actors::heroAlive, c.heroAliveAfter) << c.carX << "," << c.carY;
    EXPECT_EQ(actors::particleCount, c.blood) << c.carX << "," << c.carY;
    EXPECT_EQ(host::SpeakerQueueLength() > 0, c.sound) << c.carX << "," << c.carY;
  }
}

// The car is at rest here, so neither its wreck nor a velocity of 0 spares the hero.
TEST_F(WorldRunOverHero, CountsAlsoForADestroyedCar) {
  SetHero(100, 100);
  actors::carDestroyed = -1;
  actors::carX = 90;
  actors::carY = 110;
  Drive(1, 0, 0);
  EXPECT_EQ(actors::heroAlive, 0);
  EXPECT_EQ(actors::particleCount, 3);
}

TEST_F(WorldCar, DrawsTheHeroAliveOrDead) {
  world::view.cameraX = 20;
  world::view.cameraY = 0;
  SetHero(180, 20);
  // With the camera at x 20 the hero's box covers 160 to 179 across and 20 to 39 down; the test
  // looks at two opposite corners and the pixel just beyond.
  const int16_t states[][2] = {{-1, 51}, {0, 52}};
  for (const auto& [alive, sprite] : states) {
    page_.fill(0);
    actors::heroAlive = alive;
    scene::DrawHero();
    EXPECT_EQ(Pixel(160, 20), sprite);
    EXPECT_EQ(Pixel(179, 39), sprite);
    EXPECT_EQ(Pixel(180, 40), 0);
  }
}

}  // namespace
