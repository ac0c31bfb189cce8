/*
 * Checks a mine's cycle of waiting, being set off, exploding for five frames and becoming free to
 * lay again. MineStep drives it one frame at a time through the globals mineLocked, mineTriggered
 * and mineBlast, and wrecks a car standing on it. MineHitsEnemy is a separate call that applies
 * the blast to one enemy. The fixture tests lay the mine directly, while the last test plays a
 * scripted game and reads its recorded frames and sounds.
 */
#include "actors/mine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/enemies.h"
#include "actors/particles.h"
#include "actors/weapons_fixture.h"
#include "game/run.h"
#include "host/host.h"
#include "shared/enemy.h"
#include "shared/settings.h"

namespace {

using actors::enemies;
using actors::mineBlast;
using actors::mineLocked;
using actors::mineTriggered;

class ActorsMine : public actors_testing::WeaponsTest {
 protected:
  // As the play loop lays it under the car.
  static void LayMine(int16_t x, int16_t y) {
    // mineLocked is -1 from the laying until the step after the fifth blast frame. Clearing
    // mineBlast and mineTriggered matters when one test lays several mines, as the one before may
    // have left them set.
    mineLocked = -1;
    mineBlast = 0;
    mineTriggered = 0;
    actors::mineX = x;
    actors::mineY = y;
  }
};

TEST_F(ActorsMine, IsTriggeredByAnEnemyFewerThanTwentyPixelsAwayOnBothAxes) {
  struct Case {
    int16_t dx, dy;
    bool triggers;
  };
  // The comparison is strict and needs both axes: (19, 19) sets the mine off, while (19, 20) does
  // not, although x is near enough.
  const Case cases[] = {
      {19, 19, true}, {-19, -19, true}, {0, 0, true},    {20, 0, false},
      {0, 20, false}, {-20, 5, false},  {5, -20, false}, {19, 20, false},
  };
  for (const Case& c : cases) {
    LayMine(100, 100);
    enemies[9].x = static_cast<int16_t>(100 + c.dx);
    enemies[9].y = static_cast<int16_t>(100 + c.dy);
    actors::MineStep();
    EXPECT_EQ(mineTriggered, c.triggers ? -1 : 0) << c.dx << "," << c.dy;
    EXPECT_EQ(mineBlast, c.triggers ? 1 : 0) << "the finding frame is already blast frame 1";
    EXPECT_EQ(mineLocked, -1);
  }
}

TEST_F(ActorsMine, IsNotTriggeredByTheCar) {
  LayMine(100, 100);
  actors::carX = 100;
  actors::carY = 100;
  actors::MineStep();
  EXPECT_EQ(mineTriggered, 0);
  EXPECT_EQ(actors::carDestroyed, 0) << "a waiting mine does not harm the car";
}

TEST_F(ActorsMine, ExplodesOverFiveFramesWithItsAnimationAndIsReadyOnTheSixth) {
  world::view.cameraX = 20;
  world::view.cameraY = 30;
  LayMine(100, 100);
  actors::MineStep();  // waiting: the mine itself, inside its square
  // The waiting mine is drawn 10 pixels in from its square's corner: 100 - 20 + 10 = 90 and 100 -
  // 30 + 10 = 80. The blast sprites start at the corner itself, (80, 70).
  EXPECT_TRUE(BackPage() == WithSprite(std::vector<uint8_t>(host::kPageBytes, 0), 36, 90, 80));

  enemies[4].x = 110;  // comes near, then walks away: the blast goes on
  enemies[4].y = 118;
  const int16_t sprites[] = {4, 5, 6, 5, 4};
  for (int frame = 1; frame <= 5; ++frame) {
    platform::ClearPage(platform::backPageSeg, 0);
    actors::MineStep();
    // Moved away only after the step, so blast frame 1 still finds the enemy at distances 10 and
    // 18 and the later frames run without one near.
    enemies[4].x = actors_testing::kFarX;
    EXPECT_EQ(mineBlast, frame);
    EXPECT_EQ(mineLocked, -1) << "locked throughout the blast";
    EXPECT_TRUE(BackPage() ==
                WithSprite(std::vector<uint8_t>(host::kPageBytes, 0), sprites[frame - 1], 80, 70))
        << "blast frame " << frame;
  }
  platform::ClearPage(platform::backPageSeg, 0);
  actors::MineStep();
  EXPECT_EQ(mineLocked, 0);
  EXPECT_EQ(mineBlast, 0);
  EXPECT_TRUE(BackPage() == std::vector<uint8_t>(host::kPageBytes, 0)) << "nothing drawn";
}

TEST_F(ActorsMine, SoundsEachBlastFrameAndNothingOnTheSixth) {
  shell::soundOn = -1;
  LayMine(100, 100);
  enemies[4].x = 100;
  enemies[4].y = 110;
  for (int frame = 1; frame <= 6; ++frame) {
    // Entries from earlier frames may still be queued, so only what this step adds is counted.
    const int before = host::SpeakerQueueLength();
    actors::MineStep();
    // Two notes, each a tone and its pause.
    EXPECT_EQ(host::SpeakerQueueLength() - before, frame <= 5 ? 4 : 0) << "frame " << frame;
  }
}

TEST_F(ActorsMine, StaysSilentWithSoundOff) {
  LayMine(100, 100);
  enemies[4].x = 100;
  enemies[4].y = 100;
  for (int frame = 1; frame <= 5; ++frame) {
    actors::MineStep();
    actors::MineHitsEnemy(4);
  }
  EXPECT_EQ(host::SpeakerQueueLength(), 0);
}

TEST_F(ActorsMine, DestroysTheCarOnItAndThrowsWreckPiecesInEveryBlastFrame) {
  LayMine(100, 100);
  actors::carX = 100;
  actors::carY = 100;
  enemies[4].x = 100;
  enemies[4].y = 110;
  for (int frame = 1; frame <= 5; ++frame) {
    actors::MineStep();
    EXPECT_EQ(actors::carDestroyed, -1);
    ASSERT_EQ(actors::particleCount, 3 * frame);
  }
  const int16_t last = actors::particleCount;
  // Slots count from 1 and the last blast frame filled 13, 14 and 15, with the pieces going left,
  // up and down in that order; the third has sprite 55.
  EXPECT_EQ(actors::particleSprite[last], 55);
  EXPECT_EQ(actors::particleDirection[last - 2], 1);
  EXPECT_EQ(actors::particleDirection[last - 1], 3);
}

TEST_F(ActorsMine, SparesACarOutsideItsShape) {
  LayMine(100, 100);
  actors::carX = 140;
  actors::carY = 100;
  enemies[4].x = 100;
  enemies[4].y = 110;
  for (int frame = 1; frame <= 5; ++frame) actors::MineStep();
  EXPECT_EQ(actors::carDestroyed, 0);
  EXPECT_EQ(actors::particleCount, 0);
}

TEST_F(ActorsMine, KillsAnOverlappingEnemyWithoutScoring) {
  shell::soundOn = -1;
  LayMine(100, 100);
  // Sets up the middle of a blast directly, so that MineHitsEnemy is tested without MineStep.
  mineTriggered = -1;
  mineBlast = 2;
  actors::kills = 3;
  enemies[16].x = 105;
  enemies[16].y = 95;
  enemies[16].grenades = 0;
  actors::MineHitsEnemy(16);
  EXPECT_EQ(actors::kills, 3);
  EXPECT_EQ(actors::particleCount, 4) << "a corpse and three splashes";
  // The body lies 8 pixels left of the enemy, 105 - 8 = 97. It takes slot 1, as the corpse is made
  // before the splashes.
  EXPECT_EQ(actors::particleX[1], 97) << "the corpse lies where the enemy died";
  EXPECT_EQ(host::SpeakerQueueLength(), 2);
  EXPECT_EQ(enemies[16].grenades, 1) << "a grenadier is armed again";
  EXPECT_NE(enemies[16].x, 105) << "placed afresh on the city's grid";
  EXPECT_EQ(enemies[16].x % 20, 0);
}

TEST_F(ActorsMine, LeavesAnEnemyOutsideItsShape) {
  LayMine(100, 100);
  mineBlast = 1;
  enemies[16].x = 100;
  enemies[16].y = 140;
  actors::MineHitsEnemy(16);
  EXPECT_EQ(actors::particleCount, 0);
  EXPECT_EQ(enemies[16].y, 140);
}

// A whole game: the car stands still where it starts, lays a mine under
// itself, and the enemies walking up to the hero set it off.
TEST(ActorsMineGame, EnemiesSetOffTheMineWhoseFiveBlastFramesSoundAndWreckTheCarOnIt) {
  const game_test::fs::path dir = game_test::TempFolder("mine_game");
  const game_test::Run run = game_test::RunScript(dir,
                                                  "100 tap UP\n"
                                                  "+150 tap UP\n"
                                                  "+150 tap UP\n"
                                                  "+150 tap UP\n"
                                                  "+150 tap ENTER\n"
                                                  "+1000 tap A 200\n"
                                                  "+300 tap PERIOD 200\n"
                                                  "+9000 end\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  size_t first = 0;
  while (first < run.frames.size() && run.frames[first].Int("mineBlast") != 1) ++first;
  // Both first + 5, the frame after the blast, and first - 1, the frame before it, are read below,
  // so they must exist.
  ASSERT_LT(first + 5, run.frames.size()) << "the mine went off";
  ASSERT_GT(first, 0u);
  EXPECT_EQ(run.frames[first].Int("mineTriggered"), -1);
  EXPECT_EQ(run.frames[first - 1].Int("mineLocked"), -1) << "laid and waiting before";

  const double before = run.frames[first - 1].T();
  std::vector<std::string> blastSounds;
  // Keeps what was played after the frame before the blast and up to the frame that ends it. Only
  // strings that begin like the mine's are taken, and the plain N1 string, which sounds when an
  // enemy dies, is left out because enemies may die in the same blast.
  for (const game_test::Sound& s : run.sounds)
    if (s.t > before && s.t <= run.frames[first + 5].T() && s.text.rfind("t400 l64N", 0) == 0 &&
        s.text != "t400 l64N1 MB")
      blastSounds.push_back(s.text);
  EXPECT_EQ(blastSounds,
            (std::vector<std::string>{"t400 l64N1N4 MB", "t400 l64N7N9 MB", "t400 l64N7N9 MB",
                                      "t400 l64N1N4 MB", "t400 l64N1N4 MB"}));
  for (int k = 0; k < 5; ++k) {
    const game_test::Frame& f = run.frames[first + k];
    EXPECT_EQ(f.Int("mineBlast"), k + 1);
    EXPECT_EQ(f.Int("mineLocked"), -1);
    EXPECT_EQ(f.Int("carDestroyed"), -1) << "the car stands on its own mine";
    // At least 3, since corpses and blood from enemies killed in the same frame share the particle
    // list with the wreck pieces.
    EXPECT_GE(f.Int("particleCount") - run.frames[first + k - 1].Int("particleCount"), 3)
        << "wreck pieces in blast frame " << k + 1;
  }
  EXPECT_EQ(run.frames[first + 5].Int("mineLocked"), 0) << "ready again on the sixth frame";
  EXPECT_EQ(run.frames[first + 5].Int("mineBlast"), 0);
}

}  // namespace
