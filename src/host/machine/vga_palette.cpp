// The 256 colours that every mode 13h set loads into the DAC.
#include <array>

#include "host/host.h"

namespace host {
namespace {

// Entries are red, green, blue triples of 0..63: 0..15 the text colours, 16..31 the greys, then 9
// * 24 = 216 hues from 32 to 247.
std::array<uint8_t, 768> BuildDefaultPalette() {
  std::array<uint8_t, 768> p{};
  static constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  // Nine blocks of 24 hues: three intensities, each in three saturations.
  static constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Each component is not a colour value but a column of kLevels, 0 the block's lowest level and 4
  // its highest. The hues run from blue through magenta, red, yellow, green and cyan back towards
  // blue.
  static constexpr uint8_t kHues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[i * 3 + c] = kEga[i][c];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = kGreys[i];
  // Block b = 1 with hue h = 8 fills entry 32 + 24 + 8 = 64: {4, 0, 0} looked up in {31, 39, 47,
  // 55, 63} gives 63, 31, 31, a pale red.
  for (int b = 0; b < 9; ++b)
    for (int h = 0; h < 24; ++h)
      for (int c = 0; c < 3; ++c) p[(32 + b * 24 + h) * 3 + c] = kLevels[b][kHues[h][c]];
  return p;  // 248..255 stay black
}

const std::array<uint8_t, 768> kDefaultPalette = BuildDefaultPalette();

}  // namespace

const uint8_t* DefaultPalette() { return kDefaultPalette.data(); }

}  // namespace host
