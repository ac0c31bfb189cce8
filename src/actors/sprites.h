// Sprite numbers that several actors share.
#pragma once

#include <cstdint>

namespace actors {

// Every overlap test of figures uses sprite 1 on both sides.
inline constexpr int16_t kShapeSprite = 1;

// The explosion of a mine or a grenade by blast frame 1..5: it swells and
// shrinks again. Frame 0 is the weapon itself, drawn by its owner.
inline constexpr int16_t kBlastFrames = 5;
inline constexpr int16_t kBlastSprite[kBlastFrames + 1] = {0, 4, 5, 6, 5, 4};

}  // namespace actors
