/*
 * Turns a page of palette indices into a 32-bit picture in two passes: page rows are first
 * stretched across into lines_, then window rows are copied from those lines or blended between
 * two of them. Configure must run before Scale, because it builds the tap tables and sizes the
 * line buffer that Scale walks. The tables hold the source pixels and the weight for each output
 * column and row, so Scale works out no positions itself.
 */
#include "host/sdl_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host.h"

namespace host::sdl {
namespace {

// Mixes two ARGB colours, the second with weight w of 256, two channels at a time.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  // Red and blue lie 16 bits apart and the weights add up to 256, so neither sum exceeds 255 * 256
  // and spills into the other. Mixing 0 and 200 with w = 64 gives 50.
  const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t g = (((a & 0x0000FF00u) * v + (b & 0x0000FF00u) * w) >> 8) & 0x0000FF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::Taps(int size, int pageSize, int factor) {
  std::vector<Tap> taps(size);
  const int enlarged = pageSize * factor;
  const double step = static_cast<double>(enlarged) / size;
  for (int i = 0; i < size; ++i) {
    // The centre of output pixel i in the enlarged picture, sampled
    // between the two nearest enlarged pixels' centres.
    const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, enlarged - 1.0);
    const int left = static_cast<int>(std::floor(at));
    const int right = std::min(left + 1, enlarged - 1);
    // Dividing by the factor leads back to the page pixel. With factor 3, enlarged pixels 2 and 3
    // come from page pixels 0 and 1 and blend; 3 and 4 both come from 1 and need no weight.
    Tap tap{static_cast<uint16_t>(left / factor), static_cast<uint16_t>(right / factor), 0};
    if (tap.first != tap.second)
      tap.weight = static_cast<uint16_t>(std::lround((at - left) * 256.0));
    if (tap.weight == 0) tap.second = tap.first;
    if (tap.weight == 256) tap = {tap.second, tap.second, 0};
    taps[i] = tap;
  }
  return taps;
}

void SharpScaler::Configure(int width, int height, int prescaleX, int prescaleY) {
  if (width == width_ && height == height_ && !across_.empty()) return;
  width_ = width;
  height_ = height;
  across_ = Taps(width, kScreenWidth, prescaleX);
  down_ = Taps(height, kScreenHeight, prescaleY);
  lines_.assign(static_cast<size_t>(width) * kScreenHeight, 0);
}

void SharpScaler::Scale(const uint8_t* page, const uint32_t* colours, uint32_t* out, int pitch) {
  // Across first, once per page row; most window rows are then plain copies.
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* src = page + y * kScreenWidth;
    uint32_t* line = lines_.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) {
      const Tap& t = across_[x];
      const uint32_t a = colours[src[t.first]];
      line[x] = t.weight ? Mix(a, colours[src[t.second]], t.weight) : a;
    }
  }
  for (int y = 0; y < height_; ++y) {
    const Tap& t = down_[y];
    auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch);
    const uint32_t* a = lines_.data() + static_cast<size_t>(t.first) * width_;
    if (!t.weight) {
      std::memcpy(row, a, width_ * sizeof(uint32_t));
      continue;
    }
    const uint32_t* b = lines_.data() + static_cast<size_t>(t.second) * width_;
    for (int x = 0; x < width_; ++x) row[x] = Mix(a[x], b[x], t.weight);
  }
}

}  // namespace host::sdl
