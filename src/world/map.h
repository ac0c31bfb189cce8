// The tile map, its file, the camera and the wall test: the ground the
// figures stand on, below the actors that walk on it (scene/ sets it up).
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/enemy.h"

namespace world {

struct TileCell {
  int16_t tile;  // low 8 bits: the sprite drawn; exactly 49: a wall
  int16_t unused1;
  int16_t unused2;
};

constexpr int kMapColumns = 51;  // columns 0..50
constexpr int kMapRows = 151;    // rows 0..150
constexpr int16_t kWallTile = 49;

// Cell (column c, row r) is element r * 51 + c.
inline std::array<TileCell, kMapColumns * kMapRows> tileMap{};
TileCell& Cell(int column, int row);

struct View {
  int16_t mapCols;
  int16_t mapRows;
  int16_t cameraX;
  int16_t cameraY;
  int16_t cameraCol;
  int16_t cameraRow;
  int16_t cameraOffsetX;
  int16_t cameraOffsetY;
};
inline View view{};

inline int16_t heroX = 0;
inline int16_t heroY = 0;
inline std::string mapFile;
inline int16_t mapLastRow = 0;
inline int16_t mapLastCol = 0;

// False for a cell outside the array (the camera's range keeps it inside).
bool InsideArray(int column, int row);
void ReadMapFile();
// Closes the map file, which stays open from one set-up to the next.
void CloseMapFile();
void CenterCamera();
int16_t TileTest(const actors::Enemy& unit);

}  // namespace world
