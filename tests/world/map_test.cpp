/*
 * Checks the world from the camera to a complete scenario start: where the view lies, which tiles
 * stop a unit, what is drawn, how a map file is read and what a new game resets. The camera, wall
 * and drawing tests use the quiet fixture, whose solid sprites let a pixel's colour name the tile
 * drawn there. The file tests write small maps to a folder of their own and read them through the
 * machine's data folder. The scenario test runs on the game's real data and compares the loaded
 * map with a separate parse of the same file.
 */
#include "world/map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/testing.h"
#include "platform/sheets.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/fixture.h"

namespace {

namespace fs = std::filesystem;
using world_testing::WorldTest;

using WorldCamera = WorldTest;

TEST_F(WorldCamera, CentresOnTheCarWithinTheCameraRange) {
  struct Case {
    int16_t carX, carY;
    int16_t cameraX, cameraY;
  };
  // The camera is the car's position less (160, 100), held within 0..20 and 0..120. With the
  // fixture's 17 columns and 16 rows the upper ends equal 17 * 20 - 320 and 16 * 20 - 200. So
  // (181, 221) would give (21, 121) and is held at (20, 120).
  const Case cases[] = {
      {180, 60, 20, 0},     // the city's start
      {180, 260, 20, 120},  // remulac's start
      {0, 0, 0, 0},        {320, 300, 20, 120},
      {165, 107, 5, 7},  // inside the range: corner drawn at screen (160, 100)
      {159, 99, 0, 0},     {181, 221, 20, 120},
      {-40, -40, 0, 0},
  };
  for (const Case& c : cases) {
    actors::carX = c.carX;
    actors::carY = c.carY;
    world::CenterCamera();
    EXPECT_EQ(world::view.cameraX, c.cameraX) << "car " << c.carX << "," << c.carY;
    EXPECT_EQ(world::view.cameraY, c.cameraY) << "car " << c.carX << "," << c.carY;
  }
}

using WorldTileTest = WorldTest;

// The points tested lie at offsets 1 and 18 of the 20 pixel box, and a coordinate divided by 20
// gives the cell. A unit can therefore overlap a wall by one pixel without being stopped, which
// lets it slide along walls and through gaps of its own width.
TEST_F(WorldTileTest, FindsWallsOnlyUnderThePointsOnePixelInsideTheBox) {
  Wall(1, 0);                     // x 20..39, y 0..19
  Wall(0, 5);                     // x 0..19, y 100..119
  Wall(50, 0);                    // the last cell of row 0, just before row 1 in the array
  world::Cell(6, 6).tile = 305;   // drawn as sprite 49, but no wall
  world::Cell(7, 7).tile = -207;  // low 8 bits 49, but no wall
  struct Case {
    int16_t x, y;
    int16_t expected;
    const char* why;
  };
  const Case cases[] = {
      {40, 0, 0, "x + 1 = 41 lies right of the wall"},
      {39, 0, 0, "x + 1 = 40 is already column 2"},
      {38, 0, -1, "x + 1 = 39 lies in the wall's column"},
      {1, 0, 0, "x + 18 = 19: the box touches column 1 with its outer pixel only"},
      {2, 0, -1, "x + 18 = 20 lies in the wall's column"},
      {20, 18, -1, "y + 1 = 19 lies in row 0"},
      {20, 19, 0, "y + 1 = 20 lies in row 1"},
      {-19, 100, -1, "x + 1 = -18 truncates to column 0, not -1"},
      {-5, 100, -1, "column 0 by truncation"},
      {120, 120, 0, "tile code 305"},
      {140, 140, 0, "tile code -207"},
      {0, 0, 0, "open ground"},
  };
  for (const Case& c : cases) {
    actors::Enemy unit{};
    unit.x = c.x;
    unit.y = c.y;
    EXPECT_EQ(world::TileTest(unit), c.expected) << c.x << "," << c.y << ": " << c.why;
  }
}

// The array has 51 columns and 151 rows, stored row by row. Column -1 of row 1 would give the
// place 51 - 1 = 50, which is cell (50, 0), so a check of the flat place alone would find a wall
// there. The walls are put on just those cells, so column and row must each be checked.
TEST_F(WorldTileTest, TreatsPointsBeyondTheArrayAsOpenGround) {
  Wall(50, 0);
  Wall(50, 150);
  Wall(0, 150);
  struct Case {
    int16_t x, y;
  };
  const Case cases[] = {
      {-40, 20},     // column -1 of row 1: in the array's order, the last cell of row 0
      {1020, 2980},  // column 51 of row 149: in the array's order, the first cell of row 150
      {-40, 3020},   // column -1 of row 151: in the array's order, its very last cell
      {1020, 3020},  // column 51 of row 151: past the array's end
      {0, -40},      // row -1: before the array's start
      {32000, 32000}, {-32768, -32768},
  };
  for (const Case& c : cases) {
    actors::Enemy unit{};
    unit.x = c.x;
    unit.y = c.y;
    EXPECT_EQ(world::TileTest(unit), 0) << c.x << "," << c.y;
  }
  actors::Enemy inside{};
  // The points run from 1001 to 1018 and from 3001 to 3018, which is column 50 and row 150
  // throughout. It guards against a bound that is one too tight.
  inside.x = 1000;  // every point in column 50, row 150
  inside.y = 3000;
  EXPECT_EQ(world::TileTest(inside), -1) << "the array's last cell is still tested";
}

using WorldDrawMap = WorldTest;

TEST_F(WorldDrawMap, CoversTheWholePageWithTheTilesUnderTheCamera) {
  for (int r = 0; r <= 16; ++r) {
    // The codes stay within 1..48, and neighbours differ by 7 across and 3 down, so a picture
    // shifted by one cell cannot match. Sprite 49 is left for the one cell set below.
    for (int c = 0; c <= 17; ++c)
      world::Cell(c, r).tile = static_cast<int16_t>(1 + (7 * c + 3 * r) % 48);
  }
  world::Cell(1, 1).tile = 305;  // sprite 305 AND 255 = 49
  actors::carX = 167;            // camera (7, 13): column 0 from pixel 7, row 0 from pixel 13
  actors::carY = 113;
  // No solid sprite has the colour 0, so a pixel that the drawing leaves out shows up as a
  // mismatch.
  page_.fill(0);
  scene::DrawMap();

  EXPECT_EQ(world::view.cameraX, 7);
  EXPECT_EQ(world::view.cameraY, 13);
  EXPECT_EQ(world::view.cameraCol, 0);
  EXPECT_EQ(world::view.cameraRow, 0);
  EXPECT_EQ(world::view.cameraOffsetX, 7);
  EXPECT_EQ(world::view.cameraOffsetY, 13);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int expected = world::Cell((x + 7) / 20, (y + 13) / 20).tile & 0xFF;
      // Every wrong pixel is counted, but only the first five are reported, so that a shifted
      // picture does not flood the output with up to 64000 messages.
      if (Pixel(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(Pixel(x, y)) << ", tile "
                      << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Pixel(13, 7), 49) << "cell (1, 1) begins at screen (13, 7)";
}

// Map files written to a folder of their own for each test.
class WorldMapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("grimble_map_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, and its files must not be
    // read as this test's.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    world::tileMap = {};
    // These are last indices, not counts: the reader takes 18 * 17 = 306 numbers.
    world::mapLastCol = 17;
    world::mapLastRow = 16;
  }
  void TearDown() override {
    host::testing::StopMachine();
    fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read. Binary mode keeps the line ends as given.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Reads `name` as the map file; returns the exit status (-1: read through).
  int Read(const std::string& name) {
    // A fatal ASSERT needs a function that returns void, so this one can only use EXPECT.
    EXPECT_EQ(host::testing::StartMachine({.dataDir = dir_.string()}), "");
    world::mapFile = name;
    return host::testing::RunGame([] { world::ReadMapFile(); });
  }

  // Every k gives a different value, so a skipped, doubled or swapped number is noticed: 6 gives
  // 18, 7 gives -7 and 8 gives 24. The largest, 3 * 305 = 915, fits the cell.
  static int16_t Code(int k) { return static_cast<int16_t>(k % 7 == 0 ? -k : 3 * k); }

  static std::string Numbers(int count, const std::string& separator) {
    std::string text;
    // No separator follows the last number, so the reader must also accept one that is ended by
    // the end of the file.
    for (int k = 0; k < count; ++k) text += (k ? separator : "") + std::to_string(Code(k));
    return text;
  }

  fs::path dir_;
};

TEST_F(WorldMapFile, TakesTheNumbersInOrderWhereverTheLinesEnd) {
  std::string rows;
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 18; ++c) rows += std::to_string(Code(r * 18 + c)) + (c < 17 ? "," : "\r\n");
  }
  const std::pair<std::string, std::string> layouts[] = {
      {"rows.map", rows},
      {"oneline.map", Numbers(306, ",")},
      {"column.map", Numbers(306, "\r\n")},
      {"blanks.map", Numbers(306, "  ")},
  };
  for (const auto& [name, text] : layouts) {
    Write(name, text);
    ASSERT_EQ(Read(name), -1) << name;
    for (int r = 0; r <= 16; ++r) {
      for (int c = 0; c <= 17; ++c) {
        ASSERT_EQ(world::Cell(c, r).tile, Code(r * 18 + c)) << name << " cell " << c << "," << r;
      }
    }
    EXPECT_EQ(world::Cell(18, 0).tile, 0) << "nothing beyond column 17";
    EXPECT_EQ(world::Cell(0, 17).tile, 0) << "nothing beyond row 16";
  }
}

TEST_F(WorldMapFile, StopsTheProgramWhenTheFileIsShortOrMissing) {
  struct Case {
    const char* name;
    bool write;
    const char* message;
  };
  const Case cases[] = {
      {"short.map", true, "Input past end of file"},
      {"absent.map", false, "File not found"},
  };
  // One number fewer than the 306 needed, so that only the very last read fails.
  Write("short.map", Numbers(305, ","));
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = Read(c.name);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
  }
}

// The map file as the game's data holds it, read with a parser of our own.
std::vector<int> DataMapCodes(const std::string& name) {
  std::ifstream in(fs::path(GRIMBLE_DATA_DIR) / name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& ch : text) {
    // Reading with >> skips blanks but stops at a comma, which would end the list after the first
    // code.
    if (ch == ',' || ch == '\r' || ch == '\n') ch = ' ';
  }
  std::istringstream numbers(text);
  std::vector<int> codes;
  int code;
  while (numbers >> code) codes.push_back(code);
  return codes;
}

class WorldScenarioSetup : public WorldTest {
 protected:
  void TearDown() override {
    // The setting is global and the test leaves it at 2; tests that do not set it themselves would
    // otherwise inherit the second scenario.
    shell::scenario = 1;
    WorldTest::TearDown();
  }
};

TEST_F(WorldScenarioSetup, StartsEachScenarioFromItsTableAndResetsTheGame) {
  struct Case {
    int16_t scenario;
    const char* mapFile;
    const char* spriteFile;
    int16_t carX, carY, heading, heroX, heroY;
    std::set<int> enemyRows;
  };
  const Case cases[] = {
      {1, "city.map", "grimble.put", 180, 60, 9, 180, 20, {280, 300, 320, 340, 360, 380}},
      {2, "remulac.map", "grimble2.put", 180, 260, 1, 180, 300, {20, 40, 60}},
  };
  for (const Case& c : cases) {
    shell::scenario = c.scenario;
    // Leftovers of a previous game.
    actors::kills = 12;
    // Flags hold -1 for true and 0 for false. Each value here differs from the one expected after
    // the set-up, so a field that is not reset is caught.
    actors::carDestroyed = -1;
    actors::heroAlive = 0;
    actors::mineLocked = -1;
    actors::mineTriggered = -1;
    actors::mineBlast = 3;
    actors::particleCount = 40;
    actors::carVelX = 4;
    actors::carVelY = -6;
    actors::gameOverCount = 7;
    actors::enemies = {};
    ASSERT_EQ(host::testing::RunGame([] { scene::ScenarioSetup(); }), -1);

    EXPECT_EQ(world::mapFile, c.mapFile);
    EXPECT_EQ(platform::spriteFile, c.spriteFile);
    EXPECT_GT(platform::spriteIndex.size(), 55u) << "the scenario's sheet is loaded";
    EXPECT_EQ(actors::carX, c.carX);
    EXPECT_EQ(actors::carY, c.carY);
    EXPECT_EQ(actors::carHeading, c.heading);
    EXPECT_EQ(world::heroX, c.heroX);
    EXPECT_EQ(world::heroY, c.heroY);
    EXPECT_EQ(world::view.mapCols, 17);
    EXPECT_EQ(world::view.mapRows, 16);
    EXPECT_EQ(world::mapLastCol, 17);
    EXPECT_EQ(world::mapLastRow, 16);
    EXPECT_EQ(actors::kills, 0);
    EXPECT_EQ(actors::carDestroyed, 0);
    EXPECT_EQ(actors::heroAlive, -1);
    EXPECT_EQ(actors::mineLocked, 0);
    EXPECT_EQ(actors::mineTriggered, 0);
    EXPECT_EQ(actors::mineBlast, 0);
    EXPECT_EQ(actors::particleCount, 0);
    EXPECT_EQ(actors::carVelX, 0);
    EXPECT_EQ(actors::carVelY, 0);
    EXPECT_EQ(actors::gameOverCount, 0);

    const std::vector<int> codes = DataMapCodes(c.mapFile);
    ASSERT_GE(codes.size(), 306u) << c.mapFile;
    for (int r = 0; r <= 16; ++r) {
      for (int col = 0; col <= 17; ++col) {
        // The file runs row by row with 18 codes each, so cell (2, 1) is number 1 * 18 + 2 = 20,
        // counted from 0.
        ASSERT_EQ(world::Cell(col, r).tile, codes[r * 18 + col])
            << c.mapFile << " " << col << "," << r;
      }
    }
    for (int i = 1; i <= actors::kEnemyCount; ++i) {
      const actors::Enemy& e = actors::enemies[i];
      EXPECT_EQ(e.visible, -1) << i;
      EXPECT_EQ(e.sprite, 6) << i;
      // The exact places are not fixed here, only the grid: x is one of the 14 multiples of 20
      // from 20 to 300 other than 180, the column in which both the car and the hero start.
      EXPECT_TRUE(e.x >= 20 && e.x <= 300 && e.x % 20 == 0 && e.x != 180) << i << " x " << e.x;
      EXPECT_TRUE(c.enemyRows.count(e.y)) << i << " y " << e.y;
    }
  }
}

}  // namespace
