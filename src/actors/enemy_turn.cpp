// One enemy's turn: close in on the hero, perhaps throw, step the grenade,
// catch the hero. The moves step by the enemy's speed and take a step back
// when it lands on a wall.
#include <cstdlib>

#include "actors/enemies.h"
#include "actors/grenades.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "platform/rounding.h"
#include "shared/settings.h"
#include "world/map.h"

namespace actors {
namespace {

constexpr int kDeadZone = 8;        // no step on an axis this close to the hero
constexpr int kCatchDistance = 10;  // closer than this on both axes catches the hero
constexpr int kGrenadeRange = 40;   // closer than this to the car on both axes
constexpr int kThrowDraw = 4;       // the one draw of 1..8 that throws

int16_t Step(int16_t coordinate, float distance) {
  return platform::RoundToInt16(static_cast<float>(coordinate) + distance);
}

int16_t MaxX() { return static_cast<int16_t>(20 * world::view.mapCols - 20); }
int16_t MaxY() { return static_cast<int16_t>(20 * world::view.mapRows - 20); }

}  // namespace

void EnemyThink(int i) {
  Enemy& e = enemies[i];
  const int16_t heroX = world::heroX;
  const int16_t heroY = world::heroY;

  const bool chaseSideways =
      (shell::scenario == 1 && e.y < 120) || (shell::scenario == 2 && e.y > 200);
  if (chaseSideways) {
    if (e.x > heroX && std::abs(heroX - e.x) > kDeadZone) EnemyMoveLeft(i);
    if (e.x < heroX && std::abs(heroX - e.x) > kDeadZone) EnemyMoveRight(i);
  }
  if (e.y > heroY && std::abs(heroY - e.y) > kDeadZone) EnemyMoveUp(i);
  if (e.y < heroY && std::abs(heroY - e.y) > kDeadZone) EnemyMoveDown(i);

  // Drawn for every enemy every frame, grenade or not.
  ReseedFromClock();
  const int16_t r = static_cast<int16_t>(RandomBelow(8) + 1);

  if (std::abs(carX - e.x) < kGrenadeRange && std::abs(carY - e.y) < kGrenadeRange &&
      e.grenades > 0 && r == kThrowDraw) {
    ThrowGrenade(i);
  }
  if (e.bombActive == -1) GrenadeStep(i);

  if (heroAlive == -1 && std::abs(heroY - e.y) < kCatchDistance &&
      std::abs(heroX - e.x) < kCatchDistance) {
    SpawnHeroBlood();
    SpawnHeroBlood();
    heroAlive = 0;
  }
}

void EnemyMoveRight(int i) {
  Enemy& e = enemies[i];
  e.facing = 1;
  e.x = Step(e.x, e.speedX);
  if (world::TileTest(e)) e.x = Step(e.x, -e.speedX);
  if (e.x > MaxX()) e.x = MaxX();
}

void EnemyMoveLeft(int i) {
  Enemy& e = enemies[i];
  e.facing = 2;
  e.x = Step(e.x, -e.speedX);
  if (world::TileTest(e)) e.x = Step(e.x, e.speedX);
  if (e.x < 0) e.x = 0;
}

void EnemyMoveDown(int i) {
  Enemy& e = enemies[i];
  e.facing = 4;
  e.y = Step(e.y, e.speedY);
  if (world::TileTest(e)) {
    // Back off and slip left past the wall, untested.
    e.y = Step(e.y, -e.speedY);
    e.x = Step(e.x, -e.speedX);
  }
  if (e.y > MaxY()) e.y = MaxY();
}

void EnemyMoveUp(int i) {
  Enemy& e = enemies[i];
  e.facing = 3;
  e.y = Step(e.y, -e.speedY);
  if (world::TileTest(e)) {
    // Back off and slip right past the wall, untested.
    e.y = Step(e.y, e.speedY);
    e.x = Step(e.x, e.speedX);
  }
  // The same bound as going down; there is none at the top.
  if (e.y > MaxY()) e.y = MaxY();
}

}  // namespace actors
