// The car's motion, its bounce off walls, the run-over test of the hero,
// and the hero's drawing.
// The map of the run's shared state is in shared/settings.h.
#pragma once

namespace scene {

inline float carAngle = 0.0f;

void CarStep();
void CarMove();
void RunOverHero();
void DrawHero();

}  // namespace scene
