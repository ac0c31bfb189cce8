// Palettes as the tool handles them: 256 colours of three 6-bit components.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

using Palette = std::array<uint8_t, 768>;

// 768 numbers 0..63 separated by commas, blanks or line ends; '#' starts a
// comment that runs to the end of the line (sources only, never the game's).
Palette ParseTextPalette(const std::string& text, const std::string& fileName);

// The text file the game reads: one colour "r,g,b" a line, CR LF endings.
std::string EncodeTextPalette(const Palette& palette);

// 256 records of red, green, blue, 0.
std::vector<uint8_t> EncodeBinaryPalette(const Palette& palette);
bool IsBinaryPalette(const std::vector<uint8_t>& bytes);
Palette DecodeBinaryPalette(const std::vector<uint8_t>& bytes);

Palette DefaultPalette();

// A palette for viewing: "default", a binary palette file or a text one.
Palette LoadAnyPalette(const std::string& nameOrPath);

// 8-bit component as a modern screen shows the 6-bit one.
inline uint8_t To8Bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace assets
