// The time of day in seconds, and the wait in hundredths of a second.
#pragma once

#include <cstdint>

namespace shell {

float ClockSeconds();
void Delay(int16_t n);

}  // namespace shell
