// The sharp scaling done on the CPU, for outputs that a graphics card does
// not draw: the same picture as enlarging by whole factors with
// nearest-neighbour and then smoothing to the final size, computed straight
// from the page in one pass, in the output's own 32-bit pixel format.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/host.h"

namespace host::sdl {

// Which of the page's rows differ from the page scaled last.
using ChangedRows = std::array<bool, kScreenHeight>;

class SharpScaler {
 public:
  // Runs of picture rows written, [first, end).
  struct Rows {
    int first, end;
  };

  // Prepares for a picture of this size from whole factors across and down.
  void Configure(int width, int height, int prescaleX, int prescaleY);
  // Writes the picture of a page seen through `colours` (pixels of the
  // output's format, each channel one byte) into `out`, `pitch` bytes a row.
  // Given `changed`, with the same colours and output as the last call, it
  // writes only the rows that show a changed page row. Returns the rows written.
  const std::vector<Rows>& Scale(const uint8_t* page, const uint32_t* colours, uint32_t* out,
                                 int pitch, const ChangedRows* changed = nullptr);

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
  bool acrossReplicates_ = false;  // every column a copy of one page pixel
  std::vector<uint32_t> lines_;    // each page row scaled across, width_ pixels each
  bool linesValid_ = false;        // lines_ hold the last page scaled
  std::vector<Rows> written_;
};

}  // namespace host::sdl
