// The page's picture: the screen through the colour table, handed to the
// page's 320 x 200 canvas, which the browser scales to its window. Only the
// rows that changed are handed over.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"

namespace host::web {

class Video {
 public:
  // True when the page or colour table differ from what was last shown.
  bool Differs(const uint8_t* page, const uint8_t* dac) const;
  void Present(const uint8_t* page, const uint8_t* dac);

 private:
  std::array<uint8_t, kPageBytes> shownPage_{};  // what the canvas shows now
  std::array<uint8_t, 768> shownDac_{};
  bool shownValid_ = false;
  uint32_t colours_[256] = {};               // shownDac_ as canvas pixels
  std::array<uint32_t, kPageBytes> rgba_{};  // the canvas's pixels, R G B A in memory
};

}  // namespace host::web
