// The settings and shared state of the whole run.
#pragma once

#include <cstdint>

namespace shell {

inline int16_t speedLevel = 5;  // 4 turbo, 5 normal, 6 slow, 0 unthrottled
inline int16_t scenario = 1;    // 1 city, 2 remulac
inline int16_t soundOn = 0;
inline int16_t showFps = 0;
inline int16_t saveHighscore = 0;
inline int16_t finalScore = 0;

inline int16_t frameCount = 0;
inline int16_t fps = 0;
inline int32_t fpsMark = 0;
inline int16_t animPhase = 0;

}  // namespace shell
