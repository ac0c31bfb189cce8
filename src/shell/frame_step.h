// One frame of the game in its fixed order.
#pragma once

namespace shell {

void FrameStep();

}  // namespace shell
