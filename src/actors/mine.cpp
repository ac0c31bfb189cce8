/*
 * Runs the mine from waiting to the end of its blast, one stage per MineStep call. An enemy coming
 * near sets mineTriggered, after which mineBlast counts up and picks each stage's sprite and
 * sound. MineStep tests the car itself, while UpdateEnemies calls MineHitsEnemy for each enemy as
 * long as mineBlast is above 0.
 */
#include "actors/mine.h"

#include <cstdlib>
#include <string_view>

#include "actors/enemies.h"
#include "actors/particles.h"
#include "actors/sound.h"
#include "actors/sprites.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/enemy.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int kTriggerDistance = 20;
constexpr int16_t kMineSprite = 36;
constexpr int16_t kDrawOffset = 10;  // the waiting mine is drawn inside its square

// The explosion's sound by blast frame; the waiting mine makes none.
constexpr std::string_view kBlastSound[kBlastFrames + 1] = {
    {}, kLowBlastSound, kHighBlastSound, kHighBlastSound, kLowBlastSound, kLowBlastSound,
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
    // Both axes must be under 20: an enemy 19 across and 19 down sets it off, one 20 across does
    // not.
    if (std::abs(mineX - enemies[i].x) < kTriggerDistance &&
        std::abs(mineY - enemies[i].y) < kTriggerDistance)
      mineTriggered = -1;
  }
  if (mineTriggered == -1) mineBlast = static_cast<int16_t>(mineBlast + 1);
  // Must precede the lookups below: mineBlast indexes kBlastSound, whose last entry is
  // kBlastFrames.
  if (mineBlast > kBlastFrames) {
    mineLocked = 0;
    mineBlast = 0;
    return;
  }
  if (mineBlast > 0) MineHitsCar();

  if (!kBlastSound[mineBlast].empty()) PlaySound(kBlastSound[mineBlast]);
  const int16_t offset = mineBlast == 0 ? kDrawOffset : 0;
  platform::PutSpriteTransparent(
      platform::backPageSeg, static_cast<int16_t>(mineX + offset - world::view.cameraX),
      static_cast<int16_t>(mineY + offset - world::view.cameraY), platform::spriteSheet,
      platform::RecordPos(platform::spriteIndex,
                          mineBlast == 0 ? kMineSprite : kBlastSprite[mineBlast]));
}

void MineHitsCar() {
  // Tested on every blast frame, so a car still overlapping sheds three more pieces each time.
  if (!ShapeOverlapsMine(carX, carY)) return;
  carDestroyed = -1;
  SpawnDebris(1);
  SpawnDebris(2);
  SpawnDebris(3);
}

void MineHitsEnemy(int i) {
  if (!ShapeOverlapsMine(enemies[i].x, enemies[i].y)) return;
  PlaySound(kKillSound);
  // Re-places the enemy, so the overlap has to be tested before this.
  KillEnemy(i);
}

}  // namespace actors
