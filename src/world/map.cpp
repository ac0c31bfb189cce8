#include "world/map.h"

#include <optional>

#include "actors/enemies.h"
#include "actors/mine.h"
#include "actors/particles.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/text_file.h"
#include "platform/video.h"
#include "shell/state.h"
#include "world/backdrop.h"

namespace world {
namespace {

// The map file stays open from one set-up to the next.
std::optional<platform::TextFile> openMapFile;

struct Scenario {
  const char* mapFile;
  const char* spriteFile;
  int16_t carX, carY, carHeading;
  int16_t heroX, heroY;
};

// Indexed by scenario - 1: the city, then remulac.
constexpr Scenario kScenarios[] = {
    {"city.map", "grimble.put", 180, 60, 9, 180, 20},
    {"remulac.map", "grimble2.put", 180, 260, 1, 180, 300},
};

constexpr int kViewTileRows = 11;  // 11 rows of 17 tiles cover 320 x 200
constexpr int kViewTileCols = 17;

bool InsideArray(int column, int row) {
  return column >= 0 && column < kMapColumns && row >= 0 && row < kMapRows;
}

}  // namespace

TileCell& Cell(int column, int row) { return tileMap[row * kMapColumns + column]; }

void ScenarioSetup() {
  using namespace actors;
  InitEnemies();

  mineLocked = 0;
  mineTriggered = 0;
  mineBlast = 0;
  carDestroyed = 0;
  kills = 0;
  heroAlive = -1;
  particleCount = 0;
  carVelX = 0;
  carVelY = 0;

  if (shell::scenario == 1 || shell::scenario == 2) {
    const Scenario& s = kScenarios[shell::scenario - 1];
    openMapFile.reset();
    mapFile = s.mapFile;
    platform::spriteFile = s.spriteFile;
    mapLastCol = 17;
    mapLastRow = 16;
    view.mapCols = 17;
    view.mapRows = 16;
    carX = s.carX;
    carY = s.carY;
    heroX = s.heroX;
    heroY = s.heroY;
    carHeading = s.carHeading;
    gameOverCount = 0;
  }

  for (int i = 1; i <= kEnemyCount; ++i) PlaceEnemy(i);

  ReadMapFile();
  platform::LoadSpriteSheet();
}

void ReadMapFile() {
  openMapFile.reset();
  openMapFile.emplace(platform::TextFile::OpenData(mapFile));
  for (int row = 0; row <= mapLastRow; ++row) {
    for (int column = 0; column <= mapLastCol; ++column) {
      Cell(column, row).tile = openMapFile->ReadNumber();
    }
  }
}

void CenterCamera() {
  view.cameraY = static_cast<int16_t>(actors::carY - 100);
  if (view.cameraY < 0) view.cameraY = 0;
  if (view.cameraY > 20 * view.mapRows - 200)
    view.cameraY = static_cast<int16_t>(20 * view.mapRows - 200);

  view.cameraX = static_cast<int16_t>(actors::carX - 160);
  if (view.cameraX < 0) view.cameraX = 0;
  if (view.cameraX > 20 * view.mapCols - 320)
    view.cameraX = static_cast<int16_t>(20 * view.mapCols - 320);
}

void DrawMap() {
  CenterCamera();
  view.cameraCol = static_cast<int16_t>(view.cameraX / 20);
  view.cameraRow = static_cast<int16_t>(view.cameraY / 20);
  view.cameraOffsetX = static_cast<int16_t>(view.cameraX % 20);
  view.cameraOffsetY = static_cast<int16_t>(view.cameraY % 20);
  if (CopyBackdrop()) return;

  for (int r = 0; r < kViewTileRows; ++r) {
    for (int c = 0; c < kViewTileCols; ++c) {
      const int column = view.cameraCol + c;
      const int row = view.cameraRow + r;
      // The camera's range keeps these inside the array; a stray camera
      // draws nothing rather than read past it.
      if (!InsideArray(column, row)) continue;
      const int sprite = Cell(column, row).tile & 0xFF;
      platform::PutSprite(platform::backPageSeg, static_cast<int16_t>(20 * c - view.cameraOffsetX),
                          static_cast<int16_t>(20 * r - view.cameraOffsetY), platform::spriteSheet,
                          platform::RecordPos(platform::spriteIndex, sprite));
    }
  }
}

int16_t TileTest(const actors::Enemy& unit) {
  const int x = unit.x;
  const int y = unit.y;
  const int points[4][2] = {{x + 1, y + 1}, {x + 18, y + 1}, {x + 18, y + 18}, {x + 1, y + 18}};
  for (const auto& point : points) {
    // Integer division truncates towards zero: -19..19 all fall in cell 0.
    const int column = point[0] / 20;
    const int row = point[1] / 20;
    // Beyond the array there is only open ground, like the empty cells
    // around the filled area.
    if (!InsideArray(column, row)) continue;
    if (Cell(column, row).tile == kWallTile) return -1;
  }
  return 0;
}

}  // namespace world
