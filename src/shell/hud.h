// The head-up display drawn over each frame: score, speed gauge, mine, FPS.
#pragma once

namespace shell {

// "Kills:", "Speed:", the mine line and "FPS:", in this order.
void DrawHudTexts();

}  // namespace shell
