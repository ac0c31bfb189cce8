#include "host/web/video.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "host/machine/dac.h"

namespace host::web {
namespace {

// The box `left`, `top`, `width` x `rows` of the picture, from whole rows
// of R G B A that begin with row `top`.
EM_JS(void, ShowBox, (const uint32_t* rgba, int left, int top, int width, int rows), {
  Module.page.show(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * rows * 4), top, rows, left,
                   width);
});

// Rows this far apart or nearer are sent as one box.
constexpr int kJoinRows = 8;

}  // namespace

bool Video::Differs(const uint8_t* page, const uint8_t* dac) const {
  return !shownValid_ || std::memcmp(shownPage_.data(), page, kPageBytes) != 0 ||
         std::memcmp(shownDac_.data(), dac, shownDac_.size()) != 0;
}

void Video::Present(const uint8_t* page, const uint8_t* dac) {
  // Only the boxes that changed go to the canvas, so that the browser draws
  // and composites only those again; new colours change every row.
  const bool allRows = !shownValid_ || std::memcmp(shownDac_.data(), dac, shownDac_.size()) != 0;
  if (allRows) {
    std::memcpy(shownDac_.data(), dac, shownDac_.size());
    for (int i = 0; i < 256; ++i)  // little-endian: R is the lowest byte
      colours_[i] = 0xFF000000u | uint32_t(Expand6(dac[i * 3 + 2])) << 16 |
                    uint32_t(Expand6(dac[i * 3 + 1])) << 8 | Expand6(dac[i * 3]);
  }
  shownValid_ = true;
  // The changed columns of each row, none when left > right.
  int left[kScreenHeight], right[kScreenHeight];
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* now = page + y * kScreenWidth;
    const uint8_t* shown = shownPage_.data() + y * kScreenWidth;
    left[y] = kScreenWidth;
    right[y] = -1;
    if (allRows) {
      left[y] = 0;
      right[y] = kScreenWidth - 1;
    } else if (std::memcmp(now, shown, kScreenWidth) != 0) {
      int l = 0, r = kScreenWidth - 1;
      while (now[l] == shown[l]) ++l;
      while (now[r] == shown[r]) --r;
      left[y] = l;
      right[y] = r;
    }
  }
  for (int y = 0; y < kScreenHeight;) {
    if (left[y] > right[y]) {
      ++y;
      continue;
    }
    // A box from this row down to the last changed row with no gap of more
    // than kJoinRows unchanged rows.
    int top = y, bottom = y, l = left[y], r = right[y];
    for (int gap = 0; ++y < kScreenHeight && gap <= kJoinRows;) {
      if (left[y] > right[y]) {
        ++gap;
        continue;
      }
      gap = 0;
      bottom = y;
      l = std::min(l, left[y]);
      r = std::max(r, right[y]);
    }
    y = bottom + 1;
    const int from = top * kScreenWidth, to = (bottom + 1) * kScreenWidth;
    std::memcpy(shownPage_.data() + from, page + from, static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i) rgba_[i] = colours_[shownPage_[i]];
    ShowBox(rgba_.data() + from, l, top, r - l + 1, bottom - top + 1);
  }
}

}  // namespace host::web
