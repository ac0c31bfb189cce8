/*
 * Runs single frames of the game on a headless machine and checks what they leave behind: the
 * car's speed, the game-over count, the walking phase, the screen, the measured frame rate and the
 * head-up display. The game's state is global, so the tests write it directly, run frames and read
 * it back. The display tests reuse the same set-up and compare part of the back page with texts
 * drawn alone on an empty one.
 */
#include "shell/frame_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "actors/particles.h"
#include "font/text.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/clock.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/hud.h"
#include "world/map.h"

namespace {

using namespace actors;
using namespace host::testing;

constexpr uint16_t kUpArrow = 0xE048;

// A city game just set up, on a map without walls or tiles, so that only
// the figures and the head-up display are drawn and nothing bounces.
class ShellFrameStep : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineSetup setup;
    setup.dataDir = GRIMBLE_DATA_DIR;
    ASSERT_EQ(StartMachine(setup), "");
    ASSERT_EQ(RunGame([] {
                platform::CreateBackPage();
                font::LoadFont();
                platform::SetVgaMode();
                platform::LoadBinaryPalette("map.pal");
                shell::scenario = 1;
                shell::showFps = 0;
                enemies.fill(Enemy{});
                scene::ScenarioSetup();
                // This has to follow ScenarioSetup, which reads the scenario's map into the same
                // array and would bring the walls back.
                world::tileMap.fill(world::TileCell{});
                platform::KeyboardOn();
              }),
              -1);
  }
  void TearDown() override {
    platform::KeyboardOff();
    StopMachine();
  }

  static void Step(int frames = 1) {
    // A failed ASSERT leaves only this helper: the remaining frames are skipped, but the calling
    // test goes on.
    for (int i = 0; i < frames; ++i) ASSERT_EQ(RunGame(shell::FrameStep), -1);
  }

  // Moves every enemy out of the way of the car.
  static void ParkEnemies() {
    for (int i = 1; i <= kEnemyCount; ++i) {
      // The columns are 20 apart from 0 to 300, and i = 16 gets x 0. At y 300 the enemies lie
      // below the 200 visible rows while the camera is at the top of the map.
      enemies[i].x = static_cast<int16_t>(20 * (i % 16));
      enemies[i].y = 300;
    }
  }
};

TEST_F(ShellFrameStep, SlowsTheCarByOneUnlessTheAcceleratorIsHeld) {
  ParkEnemies();
  carHeading = 5;  // moves along x only
  carX = 100;
  carY = 100;
  carVelX = 7;
  carVelY = -7;
  PressKey(kUpArrow);
  Step();
  EXPECT_EQ(carVelX, 7);
  EXPECT_EQ(carVelY, -7);
  // Only x moves at this heading: 100 + 7 = 107, so the frame used the full speed, without slowing
  // it first.
  EXPECT_EQ(carX, 107);
  ReleaseKey(kUpArrow);
  Step();
  EXPECT_EQ(carVelX, 6);
  EXPECT_EQ(carVelY, -6);
  // One step from rest on both sides: the slowing must stop at 0 and not swing to the other sign,
  // which the extra frame below confirms.
  carVelX = -1;
  carVelY = 1;
  Step();
  EXPECT_EQ(carVelX, 0);
  EXPECT_EQ(carVelY, 0);
  Step();
  EXPECT_EQ(carVelX, 0);
  EXPECT_EQ(carVelY, 0);
}

TEST_F(ShellFrameStep, SlowsADestroyedCarEvenWithTheAcceleratorHeld) {
  ParkEnemies();
  carHeading = 5;
  carX = 100;
  carY = 100;
  carVelX = 3;
  carVelY = 0;
  carDestroyed = -1;
  PressKey(kUpArrow);
  Step();
  EXPECT_EQ(carVelX, 2);
  ReleaseKey(kUpArrow);
}

// Placing the car on the hero makes the first frame both clear heroAlive and count 1, so the
// collision is handled before the count within a frame. Nine more frames give 10.
TEST_F(ShellFrameStep, CountsTowardsGameOverFromTheFrameTheHeroIsRunOver) {
  ParkEnemies();
  carX = world::heroX;
  carY = world::heroY;
  ASSERT_EQ(heroAlive, -1);
  Step();
  EXPECT_EQ(heroAlive, 0);
  EXPECT_EQ(gameOverCount, 1);
  Step(9);
  EXPECT_EQ(gameOverCount, 10);
}

TEST_F(ShellFrameStep, CountsTowardsGameOverOnceTheCarIsDestroyed) {
  ParkEnemies();
  carDestroyed = -1;
  Step(3);
  EXPECT_EQ(heroAlive, -1);
  EXPECT_EQ(gameOverCount, 3);
}

TEST_F(ShellFrameStep, AdvancesTheWalkingPhaseOneToThree) {
  // The phase 0 is only a starting value here; after 3 the cycle goes back to 1.
  shell::animPhase = 0;
  const int16_t expected[] = {1, 2, 3, 1, 2};
  for (int16_t phase : expected) {
    Step();
    EXPECT_EQ(shell::animPhase, phase);
  }
}

TEST_F(ShellFrameStep, ShowsTheFinishedBackPageOnTheScreenAtARetrace) {
  Step();
  EXPECT_EQ(std::memcmp(platform::ScreenSeg(), platform::backPageSeg, host::kPageBytes), 0);
  EXPECT_TRUE(host::RetraceActive());
}

// The frame rate: frames counted over an interval that starts at a rounded
// second and ends at the first frame whose clock reading passes it by one.
TEST_F(ShellFrameStep, MeasuresTheFrameRateOverIntervalsFromARoundedSecond) {
  ParkEnemies();
  // With 7 frames already counted, the frame that ends the interval counts itself too: fps becomes
  // 8 and the counter restarts at 0.
  shell::frameCount = 7;
  shell::fpsMark = 0;  // an old mark: the first frame ends the interval
  Step();
  EXPECT_EQ(shell::fps, 8);
  EXPECT_EQ(shell::frameCount, 0);
  const float clock = shell::ClockSeconds();
  // Rounding makes the intervals uneven. A reading of 100.4 gives the mark 100 and the interval
  // ends just after 101, about 0.6 s later; 100.6 gives 101 and ends after 102, about 1.4 s later.
  EXPECT_EQ(shell::fpsMark, static_cast<int32_t>(std::nearbyint(clock)));

  int framesInInterval = 0;
  int intervals = 0;
  int32_t mark = shell::fpsMark;
  // The limit of 400 frames keeps the loop finite if the counter never restarts; the count of
  // intervals after the loop then fails.
  for (int frame = 0; frame < 400 && intervals < 3; ++frame) {
    const float reading = shell::ClockSeconds();
    Step();
    ++framesInInterval;
    // A frame inside an interval leaves the counter at 1 or more, so 0 can only mean that this
    // frame closed the interval.
    if (shell::frameCount == 0) {
      EXPECT_GT(reading, mark + 1.0f);
      EXPECT_EQ(shell::fps, framesInInterval);
      mark = shell::fpsMark;
      framesInInterval = 0;
      ++intervals;
    } else {
      EXPECT_LE(reading, mark + 1.0f);
      EXPECT_EQ(shell::frameCount, framesInInterval);
    }
  }
  EXPECT_EQ(intervals, 3);
}

// The head-up display strip, drawn on a map without tiles, compared with
// the texts drawn alone.
class ShellHud : public ShellFrameStep {
 protected:
  // Rows 0..31 left and right of the hero, who stands at screen x 160.
  static std::vector<uint8_t> Strip(const uint8_t* page) {
    // Columns 150..249 are left out because the hero, at y 20, reaches into these rows. That
    // leaves 220 bytes a row, 7040 in all, and both pages must be cut the same way to be
    // comparable.
    std::vector<uint8_t> strip;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < host::kScreenWidth; ++x)
        if (x < 150 || x >= 250) strip.push_back(page[y * host::kScreenWidth + x]);
    return strip;
  }
  // Each position is packed as y * 1000 + x, so 11001 is x 1, y 11 and 1270 is x 270, y 1. This
  // needs x below 1000.
  static std::vector<uint8_t> Expected(const std::vector<std::pair<int, std::string>>& texts) {
    std::vector<uint8_t> page(host::kPageBytes, 0);
    for (const auto& [at, text] : texts)
      font::DrawText(page.data(), static_cast<int16_t>(at % 1000), static_cast<int16_t>(at / 1000),
                     text, 0, platform::fontSheet, platform::fontIndex);
    return Strip(page.data());
  }
};

TEST_F(ShellHud, ShowsKillsSpeedAndAReadyMine) {
  ParkEnemies();
  kills = 5;
  Step();
  EXPECT_EQ(Strip(platform::backPageSeg),
            Expected({{1001, "Kills: 5"}, {11001, "Speed:"}, {21001, "Mine : Ready"}}));
}

TEST_F(ShellHud, ShowsALockedMineAndTheFrameRateWhenAskedFor) {
  ParkEnemies();
  kills = 0;
  mineLocked = -1;
  mineX = 300;  // off screen
  mineY = 300;
  shell::showFps = -1;
  shell::fps = 17;
  // A mark in the future keeps the frame from closing an interval, which would replace the 17 set
  // above with a measured rate.
  shell::fpsMark = static_cast<int32_t>(shell::ClockSeconds()) + 5;  // no new interval
  Step();
  EXPECT_EQ(
      Strip(platform::backPageSeg),
      Expected(
          {{1001, "Kills: 0"}, {11001, "Speed:"}, {21001, "Mine : Locked"}, {1270, "FPS: 17"}}));
}

TEST_F(ShellHud, ShowsOnePipPerUnitOfTheLargerVelocity) {
  struct Case {
    int16_t velX, velY;
    int pips;
  };
  // The signs do not count: (-6, 5) gives 6 pips because 6 is larger than 5, and (-5, 5) gives 5.
  const Case cases[] = {{0, 0, 0}, {-5, 5, 5}, {-6, 5, 6}, {7, -7, 7}, {0, -3, 3}, {2, -1, 2}};
  const int32_t pip = platform::RecordPos(platform::spriteIndex, 28);
  const int pipWidth = platform::RecordWidth(platform::spriteSheet, pip);
  const int pipHeight = platform::RecordHeight(platform::spriteSheet, pip);
  ASSERT_GT(pipWidth, 0);
  ASSERT_LE(pipWidth, 5) << "pips would overlap";
  for (const Case& c : cases) {
    // Pips of the previous case would otherwise stay on the page: the case with 7 is followed by
    // one with 3.
    platform::ClearPage(platform::backPageSeg, 0);
    carVelX = c.velX;
    carVelY = c.velY;
    ASSERT_EQ(RunGame(shell::DrawSpeedGauge), -1);
    // Which of the seven pip cells at x = 40, 45, ... 70 hold pixels.
    int drawn = 0;
    for (int k = 1; k <= 7; ++k) {
      bool any = false;
      for (int y = 13; y < 13 + pipHeight; ++y)
        for (int x = 35 + 5 * k; x < 35 + 5 * k + pipWidth; ++x)
          any = any || platform::backPageSeg[y * host::kScreenWidth + x] != 0;
      if (any) {
        // Together with the count below, this proves that the filled cells are exactly the first
        // ones, without a gap.
        ++drawn;
        EXPECT_LE(k, c.pips) << c.velX << "," << c.velY;
      }
    }
    EXPECT_EQ(drawn, c.pips) << c.velX << "," << c.velY;
  }
}

}  // namespace
