#include "world/map.h"

#include <optional>

#include "platform/text_file.h"
#include "shared/enemy.h"

namespace world {
namespace {

// The map file stays open from one set-up to the next.
std::optional<platform::TextFile> openMapFile;

}  // namespace

bool InsideArray(int column, int row) {
  return column >= 0 && column < kMapColumns && row >= 0 && row < kMapRows;
}

TileCell& Cell(int column, int row) { return tileMap[row * kMapColumns + column]; }

void CloseMapFile() { openMapFile.reset(); }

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
