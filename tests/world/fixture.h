// A quiet game on an open map for the world and enemy tests: a headless
// machine, a page to draw into, and a sheet whose sprites 1..60 are solid
// 20 x 20 squares of the colour of their own number, so a pixel tells which
// sprite was drawn and sprite 1 overlaps whenever two boxes do.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "actors/enemies.h"
#include "actors/grenades.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/image_format.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/car.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace world_testing {

constexpr int kSolidSprites = 60;

inline void UseSolidSheet() {
  std::vector<uint8_t> bytes;
  for (int s = 1; s <= kSolidSprites; ++s) {
    platform::AppendSpriteRecord(bytes, 20, 20, std::vector<uint8_t>(400, static_cast<uint8_t>(s)));
  }
  platform::spriteSheet.assign(bytes.size() / 2, 0);
  for (size_t k = 0; k < platform::spriteSheet.size(); ++k) {
    platform::spriteSheet[k] = static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
  }
  platform::BuildSpriteIndex(platform::spriteSheet, platform::spriteIndex);
}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
    UseSolidSheet();
    page_.fill(0);
    platform::backPageSeg = page_.data();
    world::tileMap = {};
    world::view = {};
    world::view.mapCols = 17;
    world::view.mapRows = 16;
    shell::scenario = 1;
    shell::soundOn = 0;
    shell::animPhase = 1;
    actors::enemies = {};
    actors::grenadeAim = {};
    actors::car = {};
    actors::particleCount = 0;
    actors::heroAlive = -1;
    actors::carHeading = 1;
    scene::carAngle = 0.0f;
    SetHero(180, 20);
  }

  void TearDown() override {
    platform::backPageSeg = nullptr;
    host::testing::StopMachine();
  }

  static void SetHero(int16_t x, int16_t y) {
    world::heroX = x;
    world::heroY = y;
  }

  // Every enemy in the bottom left corner, far from the hero and from the
  // places the tests put the car; there they only walk upwards.
  static void ParkEnemies() {
    actors::InitEnemies();
    for (int i = 1; i <= actors::kEnemyCount; ++i) {
      actors::enemies[i].x = 20;
      actors::enemies[i].y = 300;
    }
  }

  static void Wall(int column, int row) { world::Cell(column, row).tile = world::kWallTile; }

  uint8_t Pixel(int x, int y) const { return page_[y * 320 + x]; }

  std::array<uint8_t, host::kPageBytes> page_{};
};

}  // namespace world_testing
