// The scenario set-up and the map drawn at the start of every frame.
#include "scene/scenario.h"

#include "actors/enemies.h"
#include "actors/mine.h"
#include "actors/particles.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/backdrop.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace scene {
using namespace world;
namespace {

// Starting values of one scenario. Positions are map pixels, and carHeading counts from 1 to 16 as
// CarStep reads it.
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

// One tile more than fits each way, since the camera may cut the first by up to 19 pixels: 17 * 20
// - 19 = 321 still covers 320, and 11 * 20 - 19 = 201 covers 200.
constexpr int kViewTileRows = 11;  // 11 rows of 17 tiles cover 320 x 200
constexpr int kViewTileCols = 17;

}  // namespace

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

  // Any other scenario number keeps the files, sizes and positions already set; the counters above
  // are reset either way.
  if (shell::scenario == 1 || shell::scenario == 2) {
    const Scenario& s = kScenarios[shell::scenario - 1];
    CloseMapFile();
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
  // Loads whatever platform::spriteFile names, so it must follow the choice above. Indexing the
  // sheet also raises sheetsIndexed, which makes CopyBackdrop rebuild its picture.
  platform::LoadSpriteSheet();
}

void DrawMap() {
  CenterCamera();
  // Splits the camera into a tile and the pixels cut from it: a cameraX of 47 gives column 2 and
  // offset 7, so the first tile is drawn at x = -7.
  view.cameraCol = static_cast<int16_t>(view.cameraX / 20);
  view.cameraRow = static_cast<int16_t>(view.cameraY / 20);
  view.cameraOffsetX = static_cast<int16_t>(view.cameraX % 20);
  view.cameraOffsetY = static_cast<int16_t>(view.cameraY % 20);
  // On success the page already holds the whole window; on false nothing was drawn and the loop
  // below does the tiles.
  if (CopyBackdrop()) return;

  for (int r = 0; r < kViewTileRows; ++r) {
    for (int c = 0; c < kViewTileCols; ++c) {
      const int column = view.cameraCol + c;
      const int row = view.cameraRow + r;
      // The camera's range keeps these inside the array; a stray camera
      // draws nothing rather than read past it.
      if (!InsideArray(column, row)) continue;
      // The low byte alone is the sprite number, the same mask the backdrop uses, so both ways
      // pick the same picture. A number missing from the index gives position -1 and draws
      // nothing.
      const int sprite = Cell(column, row).tile & 0xFF;
      platform::PutSprite(platform::backPageSeg, static_cast<int16_t>(20 * c - view.cameraOffsetX),
                          static_cast<int16_t>(20 * r - view.cameraOffsetY), platform::spriteSheet,
                          platform::RecordPos(platform::spriteIndex, sprite));
    }
  }
}

}  // namespace scene
