// Files the host writes from the machine's state: screenshots and sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The screen as an 8-bit indexed PNG whose palette is the colour table,
// each 6-bit component v shown as (v << 2) | (v >> 4). Returns an error
// text, empty on success.
std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac);

// 16-bit mono PCM.
std::string WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate);

// The 8-bit value a 6-bit DAC component shows as.
inline uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace host
