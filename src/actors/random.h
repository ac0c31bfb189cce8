// The game's one random generator: a 24-bit state, never reset.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <cstdint>

namespace actors {

inline uint32_t randomState = 327680;

float RandomUnit();
int16_t RandomBelow(int16_t n);
void ReseedFromClock();

}  // namespace actors
