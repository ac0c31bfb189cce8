// The roster of 32 enemies and their turns.
#pragma once

#include <array>
#include <cstdint>

#include "shared/enemy.h"

namespace actors {

void InitEnemies();
void PlaceEnemy(int i);
void UpdateEnemies();
void EnemyThink(int i);
void EnemyMoveRight(int i);
void EnemyMoveLeft(int i);
void EnemyMoveDown(int i);
void EnemyMoveUp(int i);
void AnimateEnemy(int i);
void RunOverEnemy(int i);
void KillEnemy(int i);

}  // namespace actors
