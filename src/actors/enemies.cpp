// The roster: the enemies' fixed attributes, their placement, the pass over
// all 32 each frame, their walking frames and their deaths.
#include "actors/enemies.h"

#include <cstdlib>

#include "actors/mine.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "actors/sound.h"
#include "actors/sprites.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/settings.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int16_t kStillSprite = 6;  // until the first turn that moves the enemy

bool CarriesGrenade(int i) { return i > 14 && i < 18; }

}  // namespace

void InitEnemies() {
  for (int i = 1; i <= kEnemyCount; ++i) {
    Enemy& e = enemies[i];
    e.visible = -1;
    e.sprite = kStillSprite;
    e.bombActive = 0;
    e.speedX = e.speedY = 1.0f;
    e.kind = 1;
    if (i > 18) e.kind = 2;
    if (i < 3 || i == 20 || i == 30) e.speedX = e.speedY = 2.0f;
    if (CarriesGrenade(i)) e.grenades = 1;
  }
}

void PlaceEnemy(int i) {
  Enemy& e = enemies[i];
  // Acceptance is judged against fixed numbers, not the hero's place. Even
  // within one clock step the draws move on, and a few dozen tries at most
  // find a place, so the loop needs no time to pass.
  for (;;) {
    ReseedFromClock();
    const int16_t col = static_cast<int16_t>(RandomBelow(15) + 1);
    const int16_t row = static_cast<int16_t>(RandomBelow(19) + 1);
    const int16_t x = static_cast<int16_t>(20 * col);
    const int16_t y = static_cast<int16_t>(20 * row);
    const int dx = std::abs(x - 180);
    const int dy = std::abs(y - 10);
    const bool accepted = (shell::scenario == 1 && dx >= 10 && dy >= 270) ||
                          (shell::scenario == 2 && dx >= 10 && dy <= 60);
    if (accepted) {
      e.x = x;
      e.y = y;
      return;
    }
  }
}

void UpdateEnemies() {
  for (int i = 1; i <= kEnemyCount; ++i) {
    Enemy& e = enemies[i];
    const int16_t oldX = e.x;
    const int16_t oldY = e.y;
    // Drawn where it stood before this frame's move.
    if (e.visible == -1) {
      platform::PutSpriteTransparent(
          platform::backPageSeg, static_cast<int16_t>(e.x - world::view.cameraX),
          static_cast<int16_t>(e.y - world::view.cameraY), platform::spriteSheet,
          platform::RecordPos(platform::spriteIndex, e.sprite));
    }
    EnemyThink(i);
    e.moved = -1;
    if (e.x == oldX && e.y == oldY) e.moved = 0;
    if (e.moved == -1) AnimateEnemy(i);
    RunOverEnemy(i);
    // A run-over enemy is already re-placed; the mine tests its new place.
    if (mineBlast > 0) MineHitsEnemy(i);
  }
}

void AnimateEnemy(int i) {
  Enemy& e = enemies[i];
  const int16_t p = shell::animPhase;
  if (e.kind == 1) {
    if (e.facing == 1) e.sprite = static_cast<int16_t>(6 + p);
    if (e.facing == 2) e.sprite = static_cast<int16_t>(9 + p);
    if (e.facing == 4) e.sprite = static_cast<int16_t>(12 + p);
    if (e.facing == 3) e.sprite = static_cast<int16_t>(15 + p);
  }
  if (e.kind == 2) {
    // Kind 2 has one set of frames for walking up and down.
    if (e.facing == 1) e.sprite = static_cast<int16_t>(36 + p);
    if (e.facing == 2) e.sprite = static_cast<int16_t>(39 + p);
    if (e.facing == 3 || e.facing == 4) e.sprite = static_cast<int16_t>(42 + p);
  }
}

void RunOverEnemy(int i) {
  const Enemy& e = enemies[i];
  const int32_t shape = platform::RecordPos(platform::spriteIndex, kShapeSprite);
  // Counts whatever state the car or the hero is in.
  if (platform::SpritesCollide(carX, carY, platform::spriteSheet, shape, e.x, e.y,
                               platform::spriteSheet, shape) != 0) {
    PlaySound(kRunOverSound);
    kills = static_cast<int16_t>(kills + 1);
    KillEnemy(i);
  }
}

void KillEnemy(int i) {
  SpawnCorpse(i);
  for (int k = 0; k < 3; ++k) SpawnBlood(i);
  // A grenadier is armed again even while its last grenade is still out.
  if (CarriesGrenade(i)) enemies[i].grenades = 1;
  PlaceEnemy(i);
}

}  // namespace actors
