#include "actors/particles.h"

#include "actors/random.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/enemy.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int16_t kSlideTimer = 6;   // blood, hero blood and wreck pieces
constexpr int16_t kCorpseTimer = 2;  // a body slides only once
constexpr int16_t kSlideStep = 3;
constexpr int16_t kDrawOffset = 10;
constexpr int16_t kBloodSprite = 22;  // and 23
constexpr int16_t kKind1Corpse = 19;  // and 20
constexpr int16_t kKind2Corpse = 46;  // and 47
constexpr int16_t kWreckSprite = 54;
constexpr int16_t kWreckWheelSprite = 55;

enum Direction : int16_t { kRight = 0, kLeft = 1, kDown = 2, kUp = 3 };

// -4..0, after its own reseed.
int16_t ScatterOffset() {
  ReseedFromClock();
  return static_cast<int16_t>(RandomBelow(5) - 4);
}

// A splash near (x, y): four draws, each after its own reseed, in the order
// direction, a, b, sprite.
void SpawnSplash(int16_t x, int16_t y) {
  const int p = AddParticle();
  particleTimer[p] = kSlideTimer;
  ReseedFromClock();
  particleDirection[p] = RandomBelow(3);
  const int16_t a = ScatterOffset();
  const int16_t b = ScatterOffset();
  particleX[p] = static_cast<int16_t>(x + a);
  particleY[p] = static_cast<int16_t>(y + b);
  ReseedFromClock();
  particleSprite[p] = static_cast<int16_t>(kBloodSprite + RandomBelow(2));
}

}  // namespace

int AddParticle() {
  particleCount = static_cast<int16_t>(particleCount + 1);
  // A full list keeps overwriting its last slot.
  if (particleCount > kMaxParticles) particleCount = kMaxParticles;
  return particleCount;
}

void SpawnBlood(int i) { SpawnSplash(enemies[i].x, enemies[i].y); }

void SpawnHeroBlood() { SpawnSplash(world::heroX, world::heroY); }

void SpawnCorpse(int i) {
  const Enemy& e = enemies[i];
  const int p = AddParticle();
  particleTimer[p] = kCorpseTimer;
  ReseedFromClock();
  particleDirection[p] = RandomBelow(3);
  particleX[p] = static_cast<int16_t>(e.x - 8);
  particleY[p] = static_cast<int16_t>(e.y - 8);
  // No reseed before this draw.
  const int16_t first = e.kind == 2 ? kKind2Corpse : kKind1Corpse;
  particleSprite[p] = static_cast<int16_t>(first + RandomBelow(2));
}

void SpawnDebris(int k) {
  const int p = AddParticle();
  particleTimer[p] = kSlideTimer;
  particleDirection[p] = k == 1 ? kLeft : (k == 2 ? kUp : kDown);
  const int16_t a = ScatterOffset();
  const int16_t b = ScatterOffset();
  particleX[p] = static_cast<int16_t>(carX + a);
  particleY[p] = static_cast<int16_t>(carY + b);
  particleSprite[p] = k == 3 ? kWreckWheelSprite : kWreckSprite;
}

void UpdateParticles() {
  const int n = particleCount;
  // The marks at rest at the head of the list are on the page already, and
  // an update leaves a resting mark as it is (its timer stays 0).
  for (int p = backdropParticles + 1; p <= n; ++p) {
    particleTimer[p] = static_cast<int16_t>(particleTimer[p] - 1);
    if (particleTimer[p] < 0) particleTimer[p] = 0;
    if (particleTimer[p] > 0) {
      switch (particleDirection[p]) {
        case kRight:
          particleX[p] = static_cast<int16_t>(particleX[p] + kSlideStep);
          break;
        case kLeft:
          particleX[p] = static_cast<int16_t>(particleX[p] - kSlideStep);
          break;
        case kDown:
          particleY[p] = static_cast<int16_t>(particleY[p] + kSlideStep);
          break;
        case kUp:
          particleY[p] = static_cast<int16_t>(particleY[p] - kSlideStep);
          break;
      }
      // Put back inside the map rather than let a mark leave it.
      if (particleY[p] < 1) particleY[p] = 3;
      if (particleX[p] < 1) particleX[p] = 3;
    }
    platform::PutSpriteTransparent(
        platform::backPageSeg,
        static_cast<int16_t>(particleX[p] - world::view.cameraX + kDrawOffset),
        static_cast<int16_t>(particleY[p] - world::view.cameraY + kDrawOffset),
        platform::spriteSheet, platform::RecordPos(platform::spriteIndex, particleSprite[p]));
  }
  backdropParticles = 0;
}

}  // namespace actors
