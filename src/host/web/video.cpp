#include "host/web/video.h"

#include <emscripten.h>

#include <cstring>

#include "host/machine/dac.h"

namespace host::web {
namespace {

EM_JS(void, ShowPixels, (const uint32_t* rgba, int width, int height),
      { Module.page.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });

}  // namespace

bool Video::Differs(const uint8_t* page, const uint8_t* dac) const {
  return !shownValid_ || std::memcmp(shownPage_.data(), page, kPageBytes) != 0 ||
         std::memcmp(shownDac_.data(), dac, shownDac_.size()) != 0;
}

void Video::Present(const uint8_t* page, const uint8_t* dac) {
  std::memcpy(shownPage_.data(), page, kPageBytes);
  std::memcpy(shownDac_.data(), dac, shownDac_.size());
  shownValid_ = true;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)  // little-endian: R is the lowest byte
    colours[i] = 0xFF000000u | uint32_t(Expand6(dac[i * 3 + 2])) << 16 |
                 uint32_t(Expand6(dac[i * 3 + 1])) << 8 | Expand6(dac[i * 3]);
  for (int i = 0; i < kPageBytes; ++i) rgba_[i] = colours[shownPage_[i]];
  ShowPixels(rgba_.data(), kScreenWidth, kScreenHeight);
}

}  // namespace host::web
