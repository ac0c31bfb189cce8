// Storing a real number in an integer rounds to the nearest, halves to the
// even neighbour (22.5 gives 22, 67.5 gives 68).
#pragma once

#include <cmath>
#include <cstdint>

namespace platform {

inline int16_t RoundToInt16(double value) {
  return static_cast<int16_t>(std::nearbyint(value));  // default mode: to nearest even
}

inline int32_t RoundToInt32(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace platform
