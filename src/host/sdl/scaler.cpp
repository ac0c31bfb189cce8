/*
 * Scales the page across once per page row into lines_, then builds each picture row as a copy of
 * one line or a mix of two. Configure sets up the tables both steps follow and must run before
 * Scale. Because lines_ survives between calls, a later Scale can redo just the changed page rows
 * and the picture rows that sample them, reporting the runs it wrote.
 */
#include "host/sdl/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "host/host.h"

namespace host::sdl {
namespace {

// Mixes two pixels byte by byte, the second with weight w of 256. Each
// channel's sum stays below 2^16, so two channels share a multiply.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  // The odd channels are moved down before the multiply, so their sums land in place and need only
  // the mask. For one channel, 0 and 200 with w = 64 give 12800 >> 8 = 50.
  const uint32_t odd = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return even | odd;
}

// A row mixed from two rows, for the window rows that fall between two of
// the page's: most of the work of a picture not a whole multiple high.
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t w) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Sixteen-bit lanes suffice: a sum is at most 255 * 256 = 65280, and the shift is a logical one.
  // The loop at the end handles the last pixels when count is not a multiple of four.
  const __m128i wv = _mm_set1_epi16(static_cast<int16_t>(w));
  const __m128i vv = _mm_set1_epi16(static_cast<int16_t>(256 - w));
  auto half = [&](__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, vv), _mm_mullo_epi16(y, wv)), 8);
  };
  for (; i + 4 <= count; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = half(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#elif defined(__ARM_NEON)
  // The same sums as Mix, in sixteen-bit lanes: no channel's can carry.
  const uint16x8_t wv = vdupq_n_u16(static_cast<uint16_t>(w));
  const uint16x8_t vv = vdupq_n_u16(static_cast<uint16_t>(256 - w));
  auto half = [&](uint8x8_t x, uint8x8_t y) {
    return vshrn_n_u16(vmlaq_u16(vmulq_u16(vmovl_u8(x), vv), vmovl_u8(y), wv), 8);
  };
  for (; i + 4 <= count; i += 4) {
    const uint8x16_t pa = vld1q_u8(reinterpret_cast<const uint8_t*>(a + i));
    const uint8x16_t pb = vld1q_u8(reinterpret_cast<const uint8_t*>(b + i));
    const uint8x8_t lo = half(vget_low_u8(pa), vget_low_u8(pb));
    const uint8x8_t hi = half(vget_high_u8(pa), vget_high_u8(pb));
    vst1q_u8(reinterpret_cast<uint8_t*>(out + i), vcombine_u8(lo, hi));
  }
#endif
  for (; i < count; ++i) out[i] = Mix(a[i], b[i], w);
}

}  // namespace

// Maps each output pixel to one or two page pixels. For size 480, page 320 and factor 2 the step
// is 640 / 480 = 1.333; pixel 1 falls at 1.5, between enlarged pixels 1 and 2, so it mixes page
// pixels 0 and 1 with weight 128, while pixel 0 falls inside page pixel 0 and is a plain copy.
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
    Tap tap{static_cast<uint16_t>(left / factor), static_cast<uint16_t>(right / factor), 0};
    if (tap.first != tap.second)
      tap.weight = static_cast<uint16_t>(std::lround((at - left) * 256.0));
    // A pixel that shows one page pixel names it twice, so a change in a neighbour it does not
    // show never has it rewritten.
    if (tap.weight == 0) tap.second = tap.first;
    if (tap.weight == 256) tap = {tap.second, tap.second, 0};
    taps[i] = tap;
  }
  return taps;
}

void SharpScaler::Configure(int width, int height, int prescaleX, int prescaleY) {
  // An unchanged size must keep lines_, or every Scale would start from nothing.
  if (width == width_ && height == height_ && !across_.empty()) return;
  width_ = width;
  height_ = height;
  across_ = Taps(width, kScreenWidth, prescaleX);
  down_ = Taps(height, kScreenHeight, prescaleY);
  // For 960 columns each page pixel fills three, and Scale can fill runs without the table.
  acrossReplicates_ =
      width % kScreenWidth == 0 &&
      std::all_of(across_.begin(), across_.end(), [](const Tap& t) { return t.weight == 0; });
  lines_.assign(static_cast<size_t>(width) * kScreenHeight, 0);
  linesValid_ = false;
}

const std::vector<SharpScaler::Rows>& SharpScaler::Scale(const uint8_t* page,
                                                         const uint32_t* colours, uint32_t* out,
                                                         int pitch, const ChangedRows* changed) {
  // After Configure the lines are blank, so the caller's row list cannot be used yet.
  if (!linesValid_) changed = nullptr;
  linesValid_ = true;
  written_.clear();
  // Across first, once per page row; most window rows are then plain copies.
  const int factor = width_ / kScreenWidth;
  for (int y = 0; y < kScreenHeight; ++y) {
    if (changed && !(*changed)[y]) continue;
    const uint8_t* src = page + y * kScreenWidth;
    uint32_t* line = lines_.data() + static_cast<size_t>(y) * width_;
    if (acrossReplicates_) {
      for (int x = 0; x < kScreenWidth; ++x, line += factor)
        std::fill_n(line, factor, colours[src[x]]);
      continue;
    }
    for (int x = 0; x < width_; ++x) {
      const Tap& t = across_[x];
      const uint32_t a = colours[src[t.first]];
      line[x] = t.weight ? Mix(a, colours[src[t.second]], t.weight) : a;
    }
  }
  for (int y = 0; y < height_; ++y) {
    const Tap& t = down_[y];
    if (changed && !(*changed)[t.first] && !(*changed)[t.second]) continue;
    // Adjacent rows join one run: 4, 5 and 6 become {4, 7}.
    if (!written_.empty() && written_.back().end == y)
      ++written_.back().end;
    else
      written_.push_back({y, y + 1});
    auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch);
    const uint32_t* a = lines_.data() + static_cast<size_t>(t.first) * width_;
    if (!t.weight) {
      std::memcpy(row, a, width_ * sizeof(uint32_t));
      continue;
    }
    MixRow(a, lines_.data() + static_cast<size_t>(t.second) * width_, row, width_, t.weight);
  }
  return written_;
}

}  // namespace host::sdl
