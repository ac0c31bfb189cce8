// The car's mine.
#pragma once

namespace actors {

void MineStep();
void MineHitsCar();
void MineHitsEnemy(int i);

}  // namespace actors
