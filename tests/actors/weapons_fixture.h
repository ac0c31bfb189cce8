// A headless machine with the city sheet loaded and an empty, quiet game:
// the car, the hero and every enemy far from each other, no particles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "actors/enemies.h"
#include "actors/grenades.h"
#include "actors/particles.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace actors_testing {

// A spot no blast in the tests reaches.
constexpr int16_t kFarX = 300;
constexpr int16_t kFarY = 300;

class WeaponsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
    shell::scenario = 1;
    shell::soundOn = 0;
    ASSERT_EQ(host::testing::RunGame([] {
                platform::CreateBackPage();
                platform::spriteFile = "grimble.put";
                platform::LoadSpriteSheet();
              }),
              -1);
    actors::enemies = {};
    actors::car = {};
    actors::grenadeAim = {};
    actors::particleCount = 0;
    world::view = {};
    world::view.mapCols = 17;
    world::view.mapRows = 16;
    world::heroX = 180;
    world::heroY = 20;
    actors::heroAlive = -1;
    actors::carX = 20;
    actors::carY = 300;
    actors::InitEnemies();
    for (int i = 1; i <= actors::kEnemyCount; ++i) {
      actors::enemies[i].x = kFarX;
      actors::enemies[i].y = kFarY;
    }
  }

  void TearDown() override {
    shell::soundOn = 0;
    host::testing::StopMachine();
  }

  static std::vector<uint8_t> BackPage() {
    return {platform::backPageSeg, platform::backPageSeg + host::kPageBytes};
  }

  // The back page as it looks with `sprite` drawn at (x, y) over `before`.
  static std::vector<uint8_t> WithSprite(const std::vector<uint8_t>& before, int16_t sprite,
                                         int16_t x, int16_t y) {
    std::vector<uint8_t> saved = BackPage();
    std::memcpy(platform::backPageSeg, before.data(), before.size());
    platform::PutSpriteTransparent(platform::backPageSeg, x, y, platform::spriteSheet,
                                   platform::RecordPos(platform::spriteIndex, sprite));
    std::vector<uint8_t> result = BackPage();
    std::memcpy(platform::backPageSeg, saved.data(), saved.size());
    return result;
  }
};

}  // namespace actors_testing
