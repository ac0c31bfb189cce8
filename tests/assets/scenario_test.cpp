// The compiled scenario sheets and maps, loaded with the game's own loaders:
// every sprite the game draws is there with a size that fits its use, and
// the maps leave the car, the hero and the enemies' way free.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/testing/testing.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "shared/enemy.h"
#include "world/map.h"

namespace {

using platform::WordArray;

struct Scenario {
  const char* sheet;
  const char* map;
  int16_t carX, carY;
  int16_t heroX, heroY;
  // Enemies come from one side and, blocked on a vertical step, slide
  // towards one edge: right in the city (walking up), left on remulac.
  int slideColumn;
  int firstRow, lastRow;  // the rows they walk through
};

const Scenario kScenarios[] = {
    {"grimble.put", "city.map", 180, 60, 180, 20, 16, 0, 15},
    {"grimble2.put", "remulac.map", 180, 260, 180, 300, 0, 2, 15},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.map; }

struct Sheet {
  WordArray words;
  WordArray index;

  int Count() const { return static_cast<int>(index.size()); }
  int Width(int n) const { return platform::RecordWidth(words, platform::RecordPos(index, n)); }
  int Height(int n) const { return platform::RecordHeight(words, platform::RecordPos(index, n)); }
};

class ScenarioFiles : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
    ASSERT_EQ(host::testing::RunGame([this] {
                platform::LoadImageFile(GetParam().sheet, sheet_.words);
                platform::BuildSpriteIndex(sheet_.words, sheet_.index);
              }),
              -1);
  }
  void TearDown() override { host::testing::StopMachine(); }

  // The map as the scenario set-up reads it: 17 rows of 18 numbers.
  void ReadMap() {
    ASSERT_EQ(host::testing::RunGame([] {
                world::tileMap = {};
                world::mapFile = GetParam().map;
                world::mapLastRow = 16;
                world::mapLastCol = 17;
                world::ReadMapFile();
              }),
              -1);
  }

  Sheet sheet_;
};

struct Size {
  int first, last;  // sprite numbers
  int minW, maxW, minH, maxH;
  const char* use;
};

// What each sprite the game names is drawn as, and the room it has there.
const Size kSizes[] = {
    {1, 1, 20, 20, 20, 20, "car, and every figure's collision shape"},
    {4, 6, 6, 20, 6, 20, "explosion frames, 6 also an enemy before its first step"},
    {7, 20, 20, 20, 20, 20, "kind-1 enemies walking and their corpses"},
    {22, 23, 4, 10, 4, 10, "blood"},
    {26, 26, 20, 20, 20, 20, "car after 20 kills"},
    {28, 28, 2, 5, 4, 10, "speed-gauge pip, drawn every 5 pixels"},
    {35, 36, 4, 10, 4, 10, "grenade and mine"},
    {37, 47, 20, 20, 20, 20, "kind-2 enemies walking and their corpses"},
    {49, 49, 20, 20, 20, 20, "wall tile"},
    {51, 53, 20, 20, 20, 20, "hero alive and dead, wrecked car"},
    {54, 55, 4, 10, 4, 10, "wreck pieces"},
};

TEST_P(ScenarioFiles, HoldsEverySpriteTheGameDrawsWithASizeThatFitsItsUse) {
  ASSERT_GE(sheet_.Count(), 55);
  for (const Size& s : kSizes)
    for (int n = s.first; n <= s.last; ++n) {
      SCOPED_TRACE("sprite " + std::to_string(n) + ": " + s.use);
      EXPECT_GE(sheet_.Width(n), s.minW);
      EXPECT_LE(sheet_.Width(n), s.maxW);
      EXPECT_GE(sheet_.Height(n), s.minH);
      EXPECT_LE(sheet_.Height(n), s.maxH);
    }
}

TEST_P(ScenarioFiles, CarShapeMeetsAFigureWhoseBoxOverlapsItByHalf) {
  // Sprite 1 is the shape on both sides of every run-over and blast test: a
  // thin or hollow car would pass through figures it is drawn over.
  const int32_t car = platform::RecordPos(sheet_.index, 1);
  struct Offset {
    int16_t dx, dy;
  };
  const Offset overlapping[] = {{10, 0}, {-10, 0}, {0, 10}, {0, -10}, {7, 7}, {-7, -7}, {7, -7}};
  for (const Offset& o : overlapping) {
    SCOPED_TRACE("offset " + std::to_string(o.dx) + ", " + std::to_string(o.dy));
    EXPECT_NE(
        platform::SpritesCollide(100, 100, sheet_.words, car, static_cast<int16_t>(100 + o.dx),
                                 static_cast<int16_t>(100 + o.dy), sheet_.words, car),
        0);
  }
  EXPECT_EQ(platform::SpritesCollide(100, 100, sheet_.words, car, 120, 100, sheet_.words, car), 0);
}

TEST_P(ScenarioFiles, EveryMapCodeDrawsAWholeTileOfTheSheet) {
  ReadMap();
  for (int row = 0; row <= 16; ++row)
    for (int column = 0; column <= 17; ++column) {
      const int sprite = world::Cell(column, row).tile & 0xFF;
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      ASSERT_GE(sprite, 1);
      ASSERT_LE(sprite, sheet_.Count());
      // Tiles are drawn opaquely over last frame's picture; smaller ones
      // would leave it showing.
      EXPECT_EQ(sheet_.Width(sprite), 20);
      EXPECT_EQ(sheet_.Height(sprite), 20);
    }
}

TEST_P(ScenarioFiles, CarAndHeroStartOffTheWalls) {
  ReadMap();
  actors::Enemy unit{};
  unit.x = GetParam().carX;
  unit.y = GetParam().carY;
  EXPECT_EQ(world::TileTest(unit), 0) << "car start";
  unit.x = GetParam().heroX;
  unit.y = GetParam().heroY;
  EXPECT_EQ(world::TileTest(unit), 0) << "hero";
}

TEST_P(ScenarioFiles, MapHasWallsToSteerAroundButNoneOnTheEdgeEnemiesSlideTo) {
  ReadMap();
  int walls = 0;
  for (int row = 0; row <= 15; ++row)
    for (int column = 0; column <= 16; ++column) walls += world::Cell(column, row).tile == 49;
  EXPECT_GE(walls, 4);
  // The slide is not tested against the tiles: a wall on that edge column
  // would push the enemy off the playfield.
  for (int row = GetParam().firstRow; row <= GetParam().lastRow; ++row)
    EXPECT_NE(world::Cell(GetParam().slideColumn, row).tile, 49) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    BothScenarios, ScenarioFiles, ::testing::ValuesIn(kScenarios),
    [](const ::testing::TestParamInfo<Scenario>& info) {
      return std::string(info.param.map).substr(0, info.param.map[0] == 'c' ? 4 : 7);
    });

}  // namespace
