// The time of day in seconds, and the wait in hundredths of a second. The
// play loop paces itself with it and the random generator reseeds from it;
// it needs nothing of the game but the machine.
#pragma once

#include <cstdint>

namespace shell {

float ClockSeconds();
void Delay(int16_t n);

}  // namespace shell
