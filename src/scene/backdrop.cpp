#include "scene/backdrop.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "actors/particles.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "world/map.h"

namespace scene {
using namespace world;
namespace {

constexpr int kTile = 20;
constexpr int kWidth = kMapColumns * kTile;
constexpr int kHeight = kMapRows * kTile;
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;
constexpr int kDrawOffset = 10;  // where a particle is drawn from its position
// A mark this far outside the map cannot show; nearer, its page position
// is its map position less the camera's, with no 16-bit wrap.
constexpr int kFarOutside = 4000;
// The last slot is overwritten when the list is full: never part of the run.
constexpr int kLongestRun = actors::kMaxParticles - 1;

std::array<uint8_t, static_cast<size_t>(kWidth) * kHeight> pixels;
const platform::Area area{pixels.data(), kWidth, kHeight};

// What the backdrop was drawn from, compared every frame.
bool built = false;
uint32_t drawnSheet = 0;  // platform::sheetsIndexed then
size_t drawnSheetSize = 0, drawnIndexSize = 0;
std::array<int16_t, kMapColumns * kMapRows> drawnTiles;
// Cells drawn on it: a whole 20 x 20 sprite. Others (the empty cells around
// the map) draw nothing and leave the page as it was.
std::array<bool, kMapColumns * kMapRows> wholeTile;
int run = 0;  // particles 1..run are drawn on it
// The camera whose window the back page took from it last, with only what
// platform::backPageDrawn holds drawn over it since; none when the page was
// drawn otherwise.
bool windowOnPage = false;
int pageCameraX = 0, pageCameraY = 0;
std::array<int16_t, kLongestRun + 1> runX, runY, runSprite;
const std::array<int16_t, kLongestRun + 1> kZeros{};

// The sheet and index are still the ones it was drawn from: no sheet loaded
// and indexed since, nor these emptied.
bool SameSheet() {
  return platform::sheetsIndexed == drawnSheet && platform::spriteSheet.size() == drawnSheetSize &&
         platform::spriteIndex.size() == drawnIndexSize;
}

bool IsWholeTile(int sprite) {
  const int32_t pos = platform::RecordPos(platform::spriteIndex, sprite);
  // Not cut short by the sheet's end either: every row is there.
  if (pos < 0 || pos + 4 + kTile * kTile > static_cast<int64_t>(platform::spriteSheet.size()) * 2)
    return false;
  return platform::RecordWidth(platform::spriteSheet, pos) == kTile &&
         platform::RecordHeight(platform::spriteSheet, pos) == kTile;
}

void Build() {
  const auto& sheet = platform::spriteSheet;
  const auto& index = platform::spriteIndex;
  built = true;
  run = 0;
  for (int i = 0; i < kMapColumns * kMapRows; ++i) drawnTiles[i] = tileMap[i].tile;
  drawnSheet = platform::sheetsIndexed;
  drawnSheetSize = sheet.size();
  drawnIndexSize = index.size();
  for (int row = 0; row < kMapRows; ++row) {
    for (int column = 0; column < kMapColumns; ++column) {
      const int cell = row * kMapColumns + column;
      const int sprite = drawnTiles[cell] & 0xFF;
      wholeTile[cell] = IsWholeTile(sprite);
      if (wholeTile[cell])
        platform::PutSpriteOn(area, kTile * column, kTile * row, sheet,
                              platform::RecordPos(index, sprite));
    }
  }
}

// The run still lies as it was drawn: no slot of it rewritten or moving.
bool RunUnchanged() {
  using namespace actors;
  if (run > particleCount) return false;
  const size_t bytes = static_cast<size_t>(run) * 2;
  return std::memcmp(&particleTimer[1], &kZeros[1], bytes) == 0 &&
         std::memcmp(&particleX[1], &runX[1], bytes) == 0 &&
         std::memcmp(&particleY[1], &runY[1], bytes) == 0 &&
         std::memcmp(&particleSprite[1], &runSprite[1], bytes) == 0;
}

// Draws the particles that have come to rest right after the run.
void ExtendRun() {
  using namespace actors;
  while (run < particleCount && run < kLongestRun) {
    const int p = run + 1;
    const int x = particleX[p], y = particleY[p];
    // A resting mark stays where it is until its slot is used again.
    if (particleTimer[p] != 0) return;
    if (x < -kFarOutside || x > kWidth + kFarOutside || y < -kFarOutside ||
        y > kHeight + kFarOutside)
      return;
    const int32_t pos = platform::RecordPos(platform::spriteIndex, particleSprite[p]);
    platform::PutSpriteTransparentOn(area, x + kDrawOffset, y + kDrawOffset, platform::spriteSheet,
                                     pos);
    // Where it lands in the window on the page, to be put back there too.
    const int left = x + kDrawOffset - view.cameraX, top = y + kDrawOffset - view.cameraY;
    platform::NoteDrawn(platform::backPageSeg, left, top,
                        left + platform::RecordWidth(platform::spriteSheet, pos),
                        top + platform::RecordHeight(platform::spriteSheet, pos));
    runX[p] = particleX[p];
    runY[p] = particleY[p];
    runSprite[p] = particleSprite[p];
    run = p;
  }
}

// True when `holds` holds for every cell under the camera's window.
template <class Holds>
bool EveryWindowCell(Holds holds) {
  const int firstColumn = view.cameraX / kTile,
            lastColumn = (view.cameraX + kPageWidth - 1) / kTile;
  const int firstRow = view.cameraY / kTile, lastRow = (view.cameraY + kPageHeight - 1) / kTile;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column)
      if (!holds(row * kMapColumns + column)) return false;
  return true;
}

// The tiles under the window are those the backdrop was drawn with.
bool WindowTilesUnchanged() {
  return EveryWindowCell([](int cell) { return tileMap[cell].tile == drawnTiles[cell]; });
}

// Every pixel of the window is a tile's: none is left from the last frame.
bool WindowAllTiles() {
  return EveryWindowCell([](int cell) { return wholeTile[cell]; });
}

}  // namespace

bool CopyBackdrop() {
  actors::backdropParticles = 0;
  const bool stillCamera =
      windowOnPage && view.cameraX == pageCameraX && view.cameraY == pageCameraY;
  windowOnPage = false;
  if (!backdropEnabled) return false;
  if (view.cameraX < 0 || view.cameraY < 0 || view.cameraX + kPageWidth > kWidth ||
      view.cameraY + kPageHeight > kHeight)
    return false;
  // Tiles beyond the window may differ until the camera reaches them.
  const bool rebuilt = !built || !SameSheet() || !WindowTilesUnchanged() || !RunUnchanged();
  if (rebuilt) Build();
  if (!WindowAllTiles()) return false;
  ExtendRun();
  const platform::BackPageDrawn& drawn = platform::backPageDrawn;
  if (stillCamera && !rebuilt && !drawn.all) {
    // The rest of the page shows the window already.
    for (int i = 0; i < drawn.count; ++i)
      platform::CopyAreaRectToPage(platform::backPageSeg, area, view.cameraX, view.cameraY,
                                   drawn.rects[i]);
  } else {
    platform::CopyAreaToPage(platform::backPageSeg, area, view.cameraX, view.cameraY);
  }
  platform::ForgetBackPageDrawn();
  windowOnPage = true;
  pageCameraX = view.cameraX;
  pageCameraY = view.cameraY;
  actors::backdropParticles = run;
  return true;
}

}  // namespace scene
