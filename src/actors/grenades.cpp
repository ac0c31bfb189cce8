#include "actors/grenades.h"

#include <cstdlib>
#include <string_view>

#include "actors/enemies.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "actors/sound.h"
#include "actors/sprites.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int16_t kFlightStep = 3;    // vertical, towards the hero's side
constexpr int16_t kDriftStep = 2;     // aim 2 also drifts right
constexpr int16_t kLastFlight = 9;    // moves while the fuse is below 10
constexpr int16_t kLastLying = 13;    // explodes once the fuse passes 13
constexpr int16_t kThrowOffset = 10;  // thrown from above and left of the thrower
constexpr int16_t kDrawOffset = 10;   // the grenade is drawn inside its square
constexpr int kCarReach = 14;
constexpr int kHeroReach = 12;
constexpr int kEnemyReach = 13;
constexpr int16_t kBlastCentre = 10;  // hero and enemies are measured from the middle

constexpr int16_t kGrenadeSprite = 35;

}  // namespace

void ThrowGrenade(int i) {
  Enemy& e = enemies[i];
  ReseedFromClock();
  grenadeAim[i] = static_cast<int16_t>(RandomBelow(2) + 1);
  // A grenade still out is simply started again from here.
  e.bombActive = -1;
  e.grenades = static_cast<int16_t>(e.grenades - 1);
  e.fuse = 0;
  e.blastFrame = 0;
  e.bombX = static_cast<int16_t>(e.x - kThrowOffset);
  e.bombY = static_cast<int16_t>(e.y - kThrowOffset);
}

void GrenadeStep(int i) {
  Enemy& e = enemies[i];
  // The hero stands at the top of the city and at the bottom of remulac.
  const int16_t vy = shell::scenario == 1 ? -kFlightStep : kFlightStep;
  const int16_t vx = grenadeAim[i] == 2 ? kDriftStep : 0;
  e.fuse = static_cast<int16_t>(e.fuse + 1);
  if (e.fuse <= kLastFlight) {
    e.bombX = static_cast<int16_t>(e.bombX + vx);
    e.bombY = static_cast<int16_t>(e.bombY + vy);
    if (e.bombY < 0) e.bombY = 0;
    if (e.bombX < 0) e.bombX = 0;
  }
  if (e.fuse > kLastLying) e.blastFrame = static_cast<int16_t>(e.blastFrame + 1);
  if (e.blastFrame > kBlastFrames) {
    e.bombActive = 0;
    return;
  }
  if (e.blastFrame > 0) GrenadeBlast(i);
  const int16_t offset = e.blastFrame == 0 ? kDrawOffset : 0;
  platform::PutSpriteTransparent(
      platform::backPageSeg, static_cast<int16_t>(e.bombX + offset - world::view.cameraX),
      static_cast<int16_t>(e.bombY + offset - world::view.cameraY), platform::spriteSheet,
      platform::RecordPos(platform::spriteIndex,
                          e.blastFrame == 0 ? kGrenadeSprite : kBlastSprite[e.blastFrame]));
}

void GrenadeBlast(int i) {
  // A kill re-places its enemy, the thrower too, but never moves a grenade.
  const int bombX = enemies[i].bombX;
  const int bombY = enemies[i].bombY;
  if (std::abs(carX - bombX) < kCarReach && std::abs(carY - bombY) < kCarReach) {
    carDestroyed = -1;
    SpawnDebris(1);
    SpawnDebris(2);
    SpawnDebris(3);
  }
  if (heroAlive == -1 && std::abs(world::heroY - bombY - kBlastCentre) < kHeroReach &&
      std::abs(world::heroX - bombX - kBlastCentre) < kHeroReach) {
    PlaySound(kKillSound);
    SpawnHeroBlood();
    SpawnHeroBlood();
    heroAlive = 0;
  }
  for (int j = 1; j <= kEnemyCount; ++j) {
    if (std::abs(enemies[j].x - bombX - kBlastCentre) < kEnemyReach &&
        std::abs(enemies[j].y - bombY - kBlastCentre) < kEnemyReach) {
      PlaySound(kKillSound);
      KillEnemy(j);
    }
  }
}

}  // namespace actors
