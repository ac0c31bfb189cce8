// Palette files and the fade, all through the DAC's registers.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

void LoadTextPalette(std::string_view fileName);
void LoadBinaryPalette(std::string_view fileName);
// Clamps the caller's variables in place, then fades in 64 steps.
void FadePalette(int16_t& red, int16_t& green, int16_t& blue, int16_t& delay);

}  // namespace platform
