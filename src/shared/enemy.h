// The record of one figure: an enemy, or the car with the current game's
// state in the same words.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <array>
#include <cstdint>

namespace actors {

struct Enemy {
  int16_t wrecked;     // 0  car: carDestroyed
  int16_t kind;        // 1  1 or 2: the sprite set
  int16_t x;           // 2  map x (car: carX)
  int16_t y;           // 3  map y (car: carY)
  float speedX;        // 4, 5
  float speedY;        // 6, 7
  int16_t sprite;      // 8
  int16_t moved;       // 9
  int16_t visible;     // 10
  int16_t kills;       // 11 car: kills
  int16_t heading;     // 12 car: carHeading
  int16_t unused13;    // 13
  int16_t unused14;    // 14
  int16_t grenades;    // 15
  int16_t bombActive;  // 16 car: mineLocked
  int16_t blastFrame;  // 17 car: mineBlast
  int16_t unused18;    // 18
  int16_t fuse;        // 19 car: mineTriggered
  int16_t bombX;       // 20 car: mineX
  int16_t bombY;       // 21 car: mineY
  int16_t velX;        // 22 car: carVelX
  int16_t velY;        // 23 car: carVelY
  int16_t heroAlive;   // 24 car: heroAlive
  int16_t deadFrames;  // 25 car: gameOverCount
  int16_t facing;      // 26 1 right, 2 left, 3 up, 4 down; 0 before the first step
};

constexpr int kEnemyCount = 32;

// Slots 1..32 are the enemies; slot 0 is never used.
inline std::array<Enemy, kEnemyCount + 1> enemies{};

// The car and the current game.
inline Enemy car{};
inline int16_t& carDestroyed = car.wrecked;
inline int16_t& carX = car.x;
inline int16_t& carY = car.y;
inline int16_t& kills = car.kills;
inline int16_t& carHeading = car.heading;
inline int16_t& mineLocked = car.bombActive;
inline int16_t& mineBlast = car.blastFrame;
inline int16_t& mineTriggered = car.fuse;
inline int16_t& mineX = car.bombX;
inline int16_t& mineY = car.bombY;
inline int16_t& carVelX = car.velX;
inline int16_t& carVelY = car.velY;
inline int16_t& heroAlive = car.heroAlive;
inline int16_t& gameOverCount = car.deadFrames;

}  // namespace actors
