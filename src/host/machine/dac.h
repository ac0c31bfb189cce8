// The colour table as a modern screen shows it.
#pragma once

#include <cstdint>

namespace host {

// The 8-bit value a 6-bit DAC component shows as.
inline uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace host
