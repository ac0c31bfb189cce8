// The car's motion, its bounce off walls, the run-over test of the hero,
// and the hero's drawing.
#pragma once

namespace world {

inline float carAngle = 0.0f;

void CarStep();
void CarMove();
void RunOverHero();
void DrawHero();

}  // namespace world
