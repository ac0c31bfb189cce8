// The time of day in seconds, and the wait in hundredths of a second.
// The random generator reseeds itself from this clock, so actors/ includes
// it from below; it needs nothing of the game but the machine.
#pragma once

#include <cstdint>

namespace shell {

float ClockSeconds();
void Delay(int16_t n);

}  // namespace shell
