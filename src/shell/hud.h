// The head-up display drawn over each frame: score, speed gauge, mine, FPS.
#pragma once

namespace shell {

// The gauge of the car's speed beside the "Speed:" text.
void DrawSpeedGauge();

// "Kills:", "Speed:", the mine line and "FPS:", in this order.
void DrawHudTexts();

}  // namespace shell
