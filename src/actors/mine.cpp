#include "actors/mine.h"

#include <cstdlib>
#include <string_view>

#include "actors/enemies.h"
#include "actors/enemy.h"
#include "actors/particles.h"
#include "actors/sound.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int kTriggerDistance = 20;
constexpr int16_t kBlastFrames = 5;
constexpr int16_t kMineSprite = 36;
constexpr int16_t kShapeSprite = 1;  // the collision shape on both sides
constexpr int16_t kDrawOffset = 10;  // the waiting mine is drawn inside its square

constexpr std::string_view kLowBlast = "t400 l64N1N4 MB";
constexpr std::string_view kHighBlast = "t400 l64N7N9 MB";
constexpr std::string_view kKillSound = "t400 l64N1 MB";

// The explosion's sprite and sound for blast frames 1..5; it swells and
// shrinks again.
struct BlastFrame {
  int16_t sprite;
  std::string_view sound;
};
constexpr BlastFrame kBlast[kBlastFrames + 1] = {
    {kMineSprite, {}}, {4, kLowBlast}, {5, kHighBlast},
    {6, kHighBlast},   {5, kLowBlast}, {4, kLowBlast},
};

bool ShapeOverlapsMine(int16_t x, int16_t y) {
  const int32_t shape = platform::RecordPos(platform::spriteIndex, kShapeSprite);
  return platform::SpritesCollide(mineX, mineY, platform::spriteSheet, shape, x, y,
                                  platform::spriteSheet, shape) != 0;
}

}  // namespace

void MineStep() {
  // Every enemy is looked at, where the previous frame left it.
  for (int i = 1; i <= kEnemyCount; ++i) {
    if (std::abs(mineX - enemies[i].x) < kTriggerDistance &&
        std::abs(mineY - enemies[i].y) < kTriggerDistance)
      mineTriggered = -1;
  }
  if (mineTriggered == -1) mineBlast = static_cast<int16_t>(mineBlast + 1);
  if (mineBlast > kBlastFrames) {
    mineLocked = 0;
    mineBlast = 0;
    return;
  }
  if (mineBlast > 0) MineHitsCar();

  const BlastFrame& frame = kBlast[mineBlast];
  if (!frame.sound.empty()) PlaySound(frame.sound);
  const int16_t offset = mineBlast == 0 ? kDrawOffset : 0;
  platform::PutSpriteTransparent(
      platform::backPageSeg, static_cast<int16_t>(mineX + offset - world::view.cameraX),
      static_cast<int16_t>(mineY + offset - world::view.cameraY), platform::spriteSheet,
      platform::RecordPos(platform::spriteIndex, frame.sprite));
}

void MineHitsCar() {
  if (!ShapeOverlapsMine(carX, carY)) return;
  carDestroyed = -1;
  SpawnDebris(1);
  SpawnDebris(2);
  SpawnDebris(3);
}

void MineHitsEnemy(int i) {
  if (!ShapeOverlapsMine(enemies[i].x, enemies[i].y)) return;
  PlaySound(kKillSound);
  KillEnemy(i);
}

}  // namespace actors
