// The grenades of enemies 15, 16 and 17.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <array>
#include <cstdint>

#include "shared/enemy.h"

namespace actors {

// 1 straight, 2 drifting right; indexed by enemy number.
inline std::array<int16_t, kEnemyCount + 1> grenadeAim{};

void ThrowGrenade(int i);
void GrenadeStep(int i);
void GrenadeBlast(int i);

}  // namespace actors
