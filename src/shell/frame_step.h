// One frame of the game in its fixed order, and the head-up display.
#pragma once

namespace shell {

void FrameStep();
void DrawSpeedGauge();

}  // namespace shell
