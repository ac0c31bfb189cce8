// The game state of a finished frame as a line of the session trace.
#pragma once

#include <cstdint>

namespace shell {

// Writes the frame's trace line; does nothing when no trace is recorded.
void TraceFrameState(int32_t frame, float clock);

}  // namespace shell
