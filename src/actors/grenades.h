// The grenades of enemies 15, 16 and 17.
#pragma once

namespace actors {

void ThrowGrenade(int i);
void GrenadeStep(int i);
void GrenadeBlast(int i);

}  // namespace actors
