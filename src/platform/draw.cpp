#include "platform/draw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "host/host.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little,
              "sheets hold the little-endian words of the files as they are");

constexpr int kWidth = host::kScreenWidth;
constexpr int kHeight = host::kScreenHeight;

// A record as the routines see it. A damaged sheet cannot make them read
// past its end: a record outside the sheet has no pixels, and one cut off
// by the sheet's end keeps only its whole rows.
struct Record {
  int w = 0;
  int h = 0;
  const uint8_t* pixels = nullptr;
};

// Inlined: opened for every blit and twice for every overlap test of a frame.
[[gnu::always_inline]] inline Record OpenRecord(const WordArray& sheet, int32_t recordPos) {
  const int64_t bytes = static_cast<int64_t>(sheet.size()) * 2;
  if (recordPos < 0 || recordPos + 4 > bytes) return {};
  const auto* data = reinterpret_cast<const uint8_t*>(sheet.data()) + recordPos;
  Record r;
  r.w = static_cast<uint16_t>(data[0] | (data[1] << 8)) >> 3;
  r.h = static_cast<int16_t>(data[2] | (data[3] << 8));
  if (r.w <= 0 || r.h <= 0) return {};
  const int64_t room = bytes - recordPos - 4;
  if (static_cast<int64_t>(r.w) * r.h > room) r.h = static_cast<int>(room / r.w);
  if (r.h <= 0) return {};
  r.pixels = data + 4;
  return r;
}

// The part of a w x h box at (x, y) that lies within a width x height area.
struct Clip {
  int srcCol, srcRow;  // first visible column and row of the box
  int dstX, dstY;      // where they land
  int cols, rows;      // visible size; nothing to do when either is 0
};

[[gnu::always_inline]] inline Clip ClipBox(int x, int y, int w, int h, int width, int height) {
  Clip c{0, 0, x, y, 0, 0};
  if (x > width - 1 || y > height - 1) return c;
  int cols = w;
  int rows = h;
  if (x < 0) {
    cols = w + x;
    if (cols <= 0) return c;
    c.srcCol = -x;
    c.dstX = 0;
  }
  if (y < 0) {
    rows = h + y;
    if (rows <= 0) return c;
    c.srcRow = -y;
    c.dstY = 0;
  }
  c.cols = std::min(cols, width - c.dstX);
  c.rows = std::min(rows, height - c.dstY);
  return c;
}

// Copies the non-zero bytes of eight pixels of src over dst, through a mask
// of those bytes: splashes and figures mix ink and holes at random, so a
// branch per pixel would mostly guess wrong.
inline void CopyInk8(uint8_t* dst, const uint8_t* src) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t s, d;
  std::memcpy(&s, src, 8);
  std::memcpy(&d, dst, 8);
  const uint64_t nonZero = (((s & kLow7) + kLow7) | s) & kHigh;  // bit 7 of each inked byte
  const uint64_t mask = (nonZero >> 7) * 0xFF;
  d = (d & ~mask) | (s & mask);
  std::memcpy(dst, &d, 8);
}

#if defined(__SSE2__)
// Sixteen pixels of ink over d, where src holds them.
inline __m128i Ink16(__m128i d, const uint8_t* src) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  // A hole keeps the page's byte; ink is or'ed into the holes' zeros.
  return _mm_or_si128(_mm_and_si128(d, _mm_cmpeq_epi8(s, _mm_setzero_si128())), s);
}
#elif defined(__ARM_NEON)
// The same on arm64: a compare gives the holes' mask in one step.
inline uint8x16_t Ink16(uint8x16_t d, const uint8_t* src) {
  const uint8x16_t s = vld1q_u8(src);
  return vorrq_u8(vandq_u8(d, vceqzq_u8(s)), s);
}
#endif

// Copies the non-zero bytes of src over dst.
void CopyInk(uint8_t* __restrict dst, const uint8_t* __restrict src, int count) {
  if (count == 8) {  // blood and the other small marks
    CopyInk8(dst, src);
    return;
  }
  if (count >= 8) {
    for (int i = 0; i + 8 <= count; i += 8) CopyInk8(dst + i, src + i);
    // The last eight again, overlapping: copying the same ink twice changes
    // nothing, and saves a loop over the odd pixels.
    if (count % 8 != 0) CopyInk8(dst + count - 8, src + count - 8);
    return;
  }
  // The letters, narrower than eight, through a mask as well: every byte
  // is written, a hole's with its own value.
  for (int i = 0; i < count; ++i) {
    const uint8_t hole = static_cast<uint8_t>(-(src[i] == 0));  // all ones in a hole
    dst[i] = static_cast<uint8_t>((dst[i] & hole) | src[i]);
  }
}

// The ink of `rows` rows of `count` pixels: the width is looked at once for
// the whole sprite, not again for every row.
void CopyInkRows(uint8_t* __restrict dst, int dstPitch, const uint8_t* __restrict src, int srcPitch,
                 int count, int rows) {
#if defined(__SSE2__)
  if (count >= 16 && count <= 32) {  // figures, corpses and grenades, 20 wide
    for (; rows > 0; --rows, dst += dstPitch, src += srcPitch) {
      // The first and the last sixteen, overlapping: both read before
      // either is written, so the second read need not wait for the first
      // write.
      auto* d0 = reinterpret_cast<__m128i*>(dst);
      auto* d1 = reinterpret_cast<__m128i*>(dst + count - 16);
      const __m128i a = Ink16(_mm_loadu_si128(d0), src);
      const __m128i b = Ink16(_mm_loadu_si128(d1), src + count - 16);
      _mm_storeu_si128(d0, a);
      _mm_storeu_si128(d1, b);
    }
    return;
  }
  if (count > 32) {  // lines of text kept whole
    for (; rows > 0; --rows, dst += dstPitch, src += srcPitch) {
      // Sixteen at a time, the last sixteen overlapping: laying the same
      // ink twice changes nothing.
      for (int i = 0; i + 16 <= count; i += 16) {
        auto* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, Ink16(_mm_loadu_si128(d), src + i));
      }
      auto* d = reinterpret_cast<__m128i*>(dst + count - 16);
      _mm_storeu_si128(d, Ink16(_mm_loadu_si128(d), src + count - 16));
    }
    return;
  }
#elif defined(__ARM_NEON)
  if (count >= 16 && count <= 32) {
    for (; rows > 0; --rows, dst += dstPitch, src += srcPitch) {
      uint8_t* d1 = dst + count - 16;
      const uint8x16_t a = Ink16(vld1q_u8(dst), src);
      const uint8x16_t b = Ink16(vld1q_u8(d1), src + count - 16);
      vst1q_u8(dst, a);
      vst1q_u8(d1, b);
    }
    return;
  }
#endif
  for (; rows > 0; --rows, dst += dstPitch, src += srcPitch) CopyInk(dst, src, count);
}

// Blood, the most numerous sprite of a long game, is a record of 8 x 8
// pixels: when it lies wholly on the page, its record needs no clipping and
// its rows no set-up. Returns false, having drawn nothing, for any other.
inline bool PutInk8x8(Page page, int x, int y, const WordArray& sheet, int32_t recordPos) {
  constexpr int kSide = 8;
  if (x < 0 || y < 0 || x > kWidth - kSide || y > kHeight - kSide) return false;
  if (recordPos < 0 || recordPos + 4 + kSide * kSide > static_cast<int64_t>(sheet.size()) * 2)
    return false;
  const auto* data = reinterpret_cast<const uint8_t*>(sheet.data()) + recordPos;
  if ((data[0] | (data[1] << 8)) >> 3 != kSide || (data[2] | (data[3] << 8)) != kSide) return false;
  const uint8_t* src = data + 4;
  uint8_t* dst = page + y * kWidth + x;
  NoteDrawn(page, x, y, x + kSide, y + kSide);
#if defined(__SSE2__)
  // Two rows at a time: the record's rows lie together, the page's apart.
  for (int row = 0; row < kSide; row += 2, src += 2 * kSide, dst += 2 * kWidth) {
    const __m128i d =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + kWidth)));
    const __m128i out = Ink16(d, src);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + kWidth), _mm_unpackhi_epi64(out, out));
  }
#elif defined(__ARM_NEON)
  for (int row = 0; row < kSide; row += 2, src += 2 * kSide, dst += 2 * kWidth) {
    const uint8x16_t out = Ink16(vcombine_u8(vld1_u8(dst), vld1_u8(dst + kWidth)), src);
    vst1_u8(dst, vget_low_u8(out));
    vst1_u8(dst + kWidth, vget_high_u8(out));
  }
#else
  for (int row = 0; row < kSide; ++row, src += kSide, dst += kWidth) CopyInk8(dst, src);
#endif
  return true;
}

enum class Ink { kOpaque, kTransparent };

void Blit(Page page, int16_t x, int16_t y, const WordArray& sheet, int32_t recordPos, Ink ink) {
  // Most of the particles of a long game lie beyond the screen's right or
  // bottom edge; they are passed over before their record is looked at.
  if (x > kWidth - 1 || y > kHeight - 1) return;
  const Record r = OpenRecord(sheet, recordPos);
  if (!r.pixels) return;
  const Clip c = ClipBox(x, y, r.w, r.h, kWidth, kHeight);
  if (c.rows == 0) return;
  NoteDrawn(page, c.dstX, c.dstY, c.dstX + c.cols, c.dstY + c.rows);
  if (ink == Ink::kTransparent) {
    CopyInkRows(page + c.dstY * kWidth + c.dstX, kWidth,
                r.pixels + static_cast<size_t>(c.srcRow) * r.w + c.srcCol, r.w, c.cols, c.rows);
    return;
  }
  for (int row = 0; row < c.rows; ++row) {
    const uint8_t* src = r.pixels + static_cast<size_t>(c.srcRow + row) * r.w + c.srcCol;
    uint8_t* dst = page + (c.dstY + row) * kWidth + c.dstX;
    // Whole map tiles are most of every frame: a copy of fixed size is a
    // few moves, not a library call per row.
    if (c.cols == 20)
      std::memcpy(dst, src, 20);
    else
      std::memcpy(dst, src, static_cast<size_t>(c.cols));
  }
}

struct TrigTables {
  std::array<int16_t, 360> sine;
  std::array<int16_t, 360> cosine;
};

const TrigTables& Trig() {
  static const TrigTables tables = [] {
    TrigTables t{};
    for (int a = 0; a < 360; ++a) {
      const double radians = a * 3.14159265358979323846 / 180.0;
      t.sine[a] = static_cast<int16_t>(std::lround(256.0 * std::sin(radians)));
      t.cosine[a] = static_cast<int16_t>(std::lround(256.0 * std::cos(radians)));
    }
    return t;
  }();
  return tables;
}

// A turned sprite kept as the small picture its turn writes: the car keeps
// its record and angle frame after frame while it drives straight, and a
// picture wholly on the page lays its ink in a few wide moves a row, where
// the turn works out every pixel. Kept by the record's own bytes, so any
// change to the sheet is seen.
struct KeptTurn {
  static constexpr int kMostRecordBytes = 4 + 24 * 24;
  static constexpr int kMostPixels = 52 * 52;
  bool used = false;
  int angle = 0;
  int recordBytes = 0;
  uint8_t record[kMostRecordBytes] = {};
  // The picture's box relative to (x, y); a pixel's first byte lies at most
  // at right - 1, its second at right.
  int left = 0, top = 0, right = 0, bottom = 0;
  uint8_t pixels[kMostPixels] = {};

  bool Is(const Record& r, int a) const {
    const auto* data = r.pixels - 4;
    return used && angle == a && recordBytes == 4 + r.w * r.h &&
           std::memcmp(record, data, static_cast<size_t>(recordBytes)) == 0;
  }
};

std::array<KeptTurn, 2> keptTurns;
size_t nextTurn = 0;

// Turns pixel (i, j) of a record about its centre (hw, hh). The arithmetic
// is 16-bit throughout, as the turn was written.
struct Turn {
  int16_t sa, ca, hw, hh;
  int16_t Rx(int i, int j) const {
    const int16_t dx = static_cast<int16_t>(i - hw);
    const int16_t dy = static_cast<int16_t>(j - hh);
    return static_cast<int16_t>(static_cast<int16_t>(dx * ca) - static_cast<int16_t>(dy * sa));
  }
  int16_t Ry(int i, int j) const {
    const int16_t dx = static_cast<int16_t>(i - hw);
    const int16_t dy = static_cast<int16_t>(j - hh);
    return static_cast<int16_t>(static_cast<int16_t>(dx * sa) + static_cast<int16_t>(dy * ca));
  }
  // Where the pixel lands relative to the sprite's (x, y).
  int RelX(int i, int j) const { return hw + (Rx(i, j) >> 8); }
  int RelY(int i, int j) const { return hh + (Ry(i, j) >> 8); }
};

// The turn of record r kept as a picture, or nullptr for a record too large.
const KeptTurn* KeptTurnFor(const Record& r, int a, const Turn& turn) {
  for (const KeptTurn& kept : keptTurns)
    if (kept.Is(r, a)) return &kept;
  if (4 + r.w * r.h > KeptTurn::kMostRecordBytes) return nullptr;
  KeptTurn& kept = keptTurns[nextTurn];
  int left = 0, top = 0, right = -1, bottom = -1;
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i) {
      if (r.pixels[j * r.w + i] == 0) continue;
      const int X = turn.RelX(i, j);
      const int Y = turn.RelY(i, j);
      if (right < left) {
        left = right = X;
        top = bottom = Y;
      }
      left = std::min(left, X);
      right = std::max(right, X + 1);
      top = std::min(top, Y);
      bottom = std::max(bottom, Y);
    }
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  if (right < left) {  // no ink at all
    left = top = 0;
    right = 1;
    bottom = 0;
  } else if (w * h > KeptTurn::kMostPixels) {
    return nullptr;
  }
  kept.used = false;
  kept.left = left;
  kept.top = top;
  kept.right = right;
  kept.bottom = bottom;
  std::memset(kept.pixels, 0, sizeof kept.pixels);
  const int pitch = right - left + 1;
  // The turn's writes in its own order: where two pixels land on one
  // place, the later stays.
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i) {
      const uint8_t p = r.pixels[j * r.w + i];
      if (p == 0) continue;
      uint8_t* at = kept.pixels + (turn.RelY(i, j) - top) * pitch + (turn.RelX(i, j) - left);
      at[0] = p;
      at[1] = p;
    }
  kept.angle = a;
  kept.recordBytes = 4 + r.w * r.h;
  std::memcpy(kept.record, r.pixels - 4, static_cast<size_t>(kept.recordBytes));
  kept.used = true;
  nextTurn = (nextTurn + 1) % keptTurns.size();
  return &kept;
}

void BlitRotated(Page page, int16_t x, int16_t y, int16_t angle, const WordArray& sheet,
                 int32_t recordPos) {
  const Record r = OpenRecord(sheet, recordPos);
  if (!r.pixels) return;
  // The tables cover 0..359 only; a turn by any other angle is the same turn.
  const int a = ((angle % 360) + 360) % 360;
  const int16_t sa = Trig().sine[a];
  const int16_t ca = Trig().cosine[a];
  const int16_t hw = static_cast<int16_t>(r.w >> 1);
  const int16_t hh = static_cast<int16_t>(r.h >> 1);
  // The box the turned pixels can reach: a pixel d = (dx, dy) from the
  // centre moves at most |dx| + |dy| each way, while no product of the
  // 16-bit turn wraps.
  const int reach = std::max<int>(hw, r.w - 1 - hw) + std::max<int>(hh, r.h - 1 - hh);
  if (reach < 128)
    NoteDrawn(page, x + hw - reach, y + hh - reach, x + hw + reach + 2, y + hh + reach + 1);
  else
    NoteDrawn(page, 0, 0, kWidth, kHeight);
  const Turn turn{sa, ca, hw, hh};
  const KeptTurn* kept = KeptTurnFor(r, a, turn);
  // Wholly on the page, no pixel is passed over: the picture is the turn.
  // A first byte lands at most two before the right edge.
  if (kept && x + kept->left >= 0 && x + kept->right <= kWidth - 2 && y + kept->top >= 0 &&
      y + kept->bottom <= kHeight - 1) {
    const int pitch = kept->right - kept->left + 1;
    CopyInkRows(page + (y + kept->top) * kWidth + x + kept->left, kWidth, kept->pixels, pitch,
                pitch, kept->bottom - kept->top + 1);
    return;
  }
  for (int j = 0; j < r.h; ++j) {
    for (int i = 0; i < r.w; ++i) {
      const uint8_t p = r.pixels[static_cast<size_t>(j) * r.w + i];
      if (p == 0) continue;
      const int16_t X = static_cast<int16_t>(x + hw + (turn.Rx(i, j) >> 8));
      if (X < 0 || X > kWidth - 3) continue;
      const int16_t Y = static_cast<int16_t>(y + hh + (turn.Ry(i, j) >> 8));
      if (Y < 0 || Y > kHeight - 1) continue;
      uint8_t* dst = page + Y * kWidth + X;
      dst[0] = p;
      dst[1] = p;
    }
  }
}

struct Rect {
  int left, top, right, bottom;
  bool empty;
};

Rect ClipRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), false};
  if (r.left > kWidth - 1 || r.top > kHeight - 1 || r.right < 0 || r.bottom < 0) {
    r.empty = true;
    return r;
  }
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, kWidth - 1);
  r.bottom = std::min(r.bottom, kHeight - 1);
  return r;
}

}  // namespace

void PutSprite(Page page, int16_t x, int16_t y, const WordArray& sheet, int32_t recordPos) {
  Blit(page, x, y, sheet, recordPos, Ink::kOpaque);
}

void PutSpriteTransparentClipped(Page page, int16_t x, int16_t y, const WordArray& sheet,
                                 int32_t recordPos) {
  if (PutInk8x8(page, x, y, sheet, recordPos)) return;
  Blit(page, x, y, sheet, recordPos, Ink::kTransparent);
}

bool TransparentSpriteBox(int16_t x, int16_t y, const WordArray& sheet, int32_t recordPos,
                          PageRect& box) {
  // As Blit clips; the 8 x 8 path draws only where that clip is the whole record.
  if (x > kWidth - 1 || y > kHeight - 1) return false;
  const Record r = OpenRecord(sheet, recordPos);
  if (!r.pixels) return false;
  const Clip c = ClipBox(x, y, r.w, r.h, kWidth, kHeight);
  if (c.rows == 0) return false;
  box = {static_cast<int16_t>(c.dstX), static_cast<int16_t>(c.dstY),
         static_cast<int16_t>(c.dstX + c.cols), static_cast<int16_t>(c.dstY + c.rows)};
  return true;
}

void PutInk(Page page, int x, int y, const uint8_t* pixels, int pitch, int w, int h) {
  CopyInkRows(page + y * kWidth + x, kWidth, pixels, pitch, w, h);
}

void PutSpriteRotated(Page page, int16_t x, int16_t y, int16_t angle, const WordArray& sheet,
                      int32_t recordPos) {
  BlitRotated(page, x, y, angle, sheet, recordPos);
}

int16_t SpritesCollide(int16_t xA, int16_t yA, const WordArray& sheetA, int32_t recordPosA,
                       int16_t xB, int16_t yB, const WordArray& sheetB, int32_t recordPosB) {
  const Record a = OpenRecord(sheetA, recordPosA);
  const Record b = OpenRecord(sheetB, recordPosB);
  if (!a.pixels || !b.pixels) return 0;
  // A is clipped against B's box as a blit is clipped against the page.
  const Clip c = ClipBox(xA - xB, yA - yB, a.w, a.h, b.w, b.h);
  for (int row = 0; row < c.rows; ++row) {
    const uint8_t* pa = a.pixels + static_cast<size_t>(c.srcRow + row) * a.w + c.srcCol;
    const uint8_t* pb = b.pixels + static_cast<size_t>(c.dstY + row) * b.w + c.dstX;
    for (int i = 0; i < c.cols; ++i)
      if (pa[i] != 0 && pb[i] != 0) return pb[i];
  }
  return 0;
}

void CopyRect(Page destPage, const uint8_t* srcPage, int16_t x1, int16_t y1, int16_t x2,
              int16_t y2) {
  const Rect r = ClipRect(x1, y1, x2, y2);
  if (r.empty) return;
  const size_t cols = static_cast<size_t>(r.right - r.left + 1);
  NoteDrawn(destPage, r.left, r.top, r.right + 1, r.bottom + 1);
  for (int y = r.top; y <= r.bottom; ++y) {
    const int at = y * kWidth + r.left;
    std::memmove(destPage + at, srcPage + at, cols);
  }
}

void FillRect(Page page, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const Rect r = ClipRect(x1, y1, x2, y2);
  if (r.empty) return;
  const size_t cols = static_cast<size_t>(r.right - r.left + 1);
  NoteDrawn(page, r.left, r.top, r.right + 1, r.bottom + 1);
  for (int y = r.top; y <= r.bottom; ++y)
    std::memset(page + y * kWidth + r.left, static_cast<uint8_t>(colour & 0xFF), cols);
}

namespace {

void BlitOn(const Area& area, int x, int y, const WordArray& sheet, int32_t recordPos,
            bool transparent) {
  const Record r = OpenRecord(sheet, recordPos);
  if (!r.pixels) return;
  const Clip c = ClipBox(x, y, r.w, r.h, area.width, area.height);
  if (c.rows == 0) return;
  const uint8_t* src = r.pixels + static_cast<size_t>(c.srcRow) * r.w + c.srcCol;
  uint8_t* dst = area.pixels + static_cast<size_t>(c.dstY) * area.width + c.dstX;
  if (transparent) {
    CopyInkRows(dst, area.width, src, r.w, c.cols, c.rows);
    return;
  }
  for (int row = 0; row < c.rows; ++row, src += r.w, dst += area.width)
    std::memcpy(dst, src, static_cast<size_t>(c.cols));
}

}  // namespace

void PutSpriteOn(const Area& area, int x, int y, const WordArray& sheet, int32_t recordPos) {
  BlitOn(area, x, y, sheet, recordPos, false);
}

void PutSpriteTransparentOn(const Area& area, int x, int y, const WordArray& sheet,
                            int32_t recordPos) {
  BlitOn(area, x, y, sheet, recordPos, true);
}

void CopyAreaRectToPage(Page page, const Area& area, int x, int y, const PageRect& rect) {
  const int cols = rect.right - rect.left;
  const uint8_t* from =
      area.pixels + static_cast<size_t>(y + rect.top) * area.width + x + rect.left;
  uint8_t* to = page + rect.top * kWidth + rect.left;
  int rows = rect.bottom - rect.top;
#if defined(__SSE2__)
  if (cols >= 16 && cols <= 32) {  // a figure's box: the first and the last sixteen
    for (; rows > 0; --rows, from += area.width, to += kWidth) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + cols - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + cols - 16), b);
    }
    return;
  }
#elif defined(__ARM_NEON)
  if (cols >= 16 && cols <= 32) {
    for (; rows > 0; --rows, from += area.width, to += kWidth) {
      const uint8x16_t a = vld1q_u8(from);
      const uint8x16_t b = vld1q_u8(from + cols - 16);
      vst1q_u8(to, a);
      vst1q_u8(to + cols - 16, b);
    }
    return;
  }
#endif
  for (; rows > 0; --rows, from += area.width, to += kWidth)
    std::memcpy(to, from, static_cast<size_t>(cols));
}

void CopyAreaToPage(Page page, const Area& area, int x, int y) {
  const uint8_t* from = area.pixels + static_cast<size_t>(y) * area.width + x;
  for (int row = 0; row < kHeight; ++row, from += area.width, page += kWidth) {
#if defined(__SSE2__)
    // Twenty moves a row: a copy of fixed size is otherwise compiled to a
    // string move, slow to start for every row.
    for (int i = 0; i < kWidth; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(page + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
    std::memcpy(page, from, kWidth);
#endif
  }
}

}  // namespace platform
