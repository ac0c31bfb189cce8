/*
 * Draws and moves the car for one frame, tests it against the hero, and draws the hero in a call
 * of its own. CarStep leads to CarMove and that to RunOverHero, so one CarStep call runs the whole
 * chain on the shared position, velocity and kill state.
 */
#include "scene/car.h"

#include <cmath>

#include "actors/particles.h"
#include "actors/sound.h"
#include "actors/sprites.h"
#include "platform/draw.h"
#include "platform/rounding.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/enemy.h"
#include "world/map.h"

namespace scene {
using namespace world;
namespace {

constexpr float kPi = 3.14159f;  // the value of pi the car's motion uses

constexpr int kCarSprite = 1;
constexpr int kFastCarSprite = 26;  // from the 21st kill on
constexpr int kWreckSprite = 53;
constexpr int kHeroSprite = 51;
constexpr int kDeadHeroSprite = 52;

int32_t Sprite(int number) { return platform::RecordPos(platform::spriteIndex, number); }

}  // namespace

void CarStep() {
  using namespace actors;
  // Headings are steps of 22.5 degrees: 1 gives 0, 5 gives 90, 16 gives 337.5. Any other heading
  // keeps the angle of the frame before.
  if (carHeading >= 1 && carHeading <= 16) carAngle = static_cast<float>(carHeading - 1) * 22.5f;

  int sprite = kCarSprite;
  if (kills > 20) sprite = kFastCarSprite;
  // Tested last so that a wreck shows as one whatever the number of kills.
  if (carDestroyed == -1) sprite = kWreckSprite;

  // Drawn where the car stood at the start of the frame; moved afterwards.
  platform::PutSpriteRotated(platform::backPageSeg, static_cast<int16_t>(carX - view.cameraX),
                             static_cast<int16_t>(carY - view.cameraY),
                             platform::RoundToInt16(carAngle), platform::spriteSheet,
                             Sprite(sprite));
  CarMove();
}

void CarMove() {
  using namespace actors;
  const int16_t oldX = carX;
  const int16_t oldY = carY;
  const int16_t oldVelX = carVelX;
  const int16_t oldVelY = carVelY;

  // The heading only scales each axis; the velocities' signs say where to.
  const float angle = carAngle * kPi / 180.0f;
  // The position is a whole number, so the fraction is lost every frame. At 45 degrees a velocity
  // of 4 adds 2.83 and moves the car 3 pixels.
  const float newX =
      static_cast<float>(carX) + std::fabs(std::sin(angle)) * static_cast<float>(carVelX);
  const float newY =
      static_cast<float>(carY) + std::fabs(std::cos(angle)) * static_cast<float>(carVelY);
  carX = platform::RoundToInt16(newX);
  carY = platform::RoundToInt16(newY);

  // The new position is already stored when the tiles are tested, so a hit has to put the saved
  // one back.
  if (TileTest(car) == -1) {
    // Both components reverse, whichever axis met the wall.
    carX = oldX;
    carY = oldY;
    carVelX = static_cast<int16_t>(-oldVelX);
    carVelY = static_cast<int16_t>(-oldVelY);
  }

  // A car without velocity is not clamped. With 17 columns maxX is 320, one tile short of the
  // map's right edge.
  if (carVelX != 0 || carVelY != 0) {
    const int16_t maxX = static_cast<int16_t>(20 * view.mapCols - 20);
    const int16_t maxY = static_cast<int16_t>(20 * view.mapRows - 20);
    if (carX < 0) carX = 0;
    if (carX > maxX) carX = maxX;
    if (carY < 0) carY = 0;
    if (carY > maxY) carY = maxY;
  }

  RunOverHero();
}

void RunOverHero() {
  using namespace actors;
  // Both figures are tested with the same shape record, so the sprites drawn for them do not
  // affect the result.
  const int32_t shape = Sprite(kShapeSprite);
  const bool overlap = platform::SpritesCollide(carX, carY, platform::spriteSheet, shape, heroX,
                                                heroY, platform::spriteSheet, shape) != 0;
  // Clearing heroAlive here makes the sound and the blood come once, though the overlap may last
  // many frames.
  if (overlap && heroAlive == -1) {
    PlaySound(actors::kKillSound);
    heroAlive = 0;
    for (int k = 0; k < 3; ++k) SpawnHeroBlood();
  }
}

void DrawHero() {
  using namespace actors;
  int sprite = 0;
  if (heroAlive == -1) sprite = kHeroSprite;
  if (heroAlive == 0) sprite = kDeadHeroSprite;
  if (sprite == 0) return;
  platform::PutSpriteTransparent(platform::backPageSeg, static_cast<int16_t>(heroX - view.cameraX),
                                 static_cast<int16_t>(heroY - view.cameraY), platform::spriteSheet,
                                 Sprite(sprite));
}

}  // namespace scene
