// The sharp scaling done on the CPU, for renderers that would do it no
// faster themselves (software ones): the same picture as enlarging by whole
// factors with nearest-neighbour and then smoothing to the final size,
// computed straight from the page in one pass.
#pragma once

#include <cstdint>
#include <vector>

namespace host::sdl {

class SharpScaler {
 public:
  // Prepares for a picture of this size from whole factors across and down.
  void Configure(int width, int height, int prescaleX, int prescaleY);
  // Writes the picture of a page seen through `colours` (ARGB) into `out`,
  // `pitch` bytes a row.
  void Scale(const uint8_t* page, const uint32_t* colours, uint32_t* out, int pitch);

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  // One output column or row: the two page pixels it lies between and the
  // weight of the second, 0..256.
  struct Tap {
    uint16_t first, second;
    uint16_t weight;
  };
  static std::vector<Tap> Taps(int size, int pageSize, int factor);

  int width_ = 0, height_ = 0;
  std::vector<Tap> across_, down_;
  std::vector<uint32_t> lines_;  // each page row scaled across, width_ pixels each
};

}  // namespace host::sdl
