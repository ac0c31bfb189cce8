/*
 * Keeps one short message and paints it as a bordered box of bitmap text over a picture held in
 * 32-bit pixels. Show stores the text and the time it runs out; Draw takes the box from BoxIn and
 * fills it pixel by pixel, first edge and paper, then the letters on top. Both work out the same
 * scale from the picture's height, so box and text grow together. Draw does not look at the time,
 * so whether the notice is still due is for its caller to decide.
 */
#include "host/desktop/notice.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace {

constexpr int kGlyphW = 5, kGlyphH = 7;
// One blank column separates neighbouring letters, so each character takes 6 font pixels.
constexpr int kAdvance = kGlyphW + 1;
constexpr int kPadding = 3;  // around the text, in font pixels
// In all three colours the top byte is FF and the other three are equal, so swapping red and blue
// would change nothing.
constexpr uint32_t kInk = 0xFFFFFFFFu;
constexpr uint32_t kPaper = 0xFF202020u;
constexpr uint32_t kEdge = 0xFF909090u;

// A letter as text, rows from the top down, where '#' is ink. Each row needs kGlyphW characters,
// because Draw reads that many without checking.
struct Glyph {
  char c;
  const char* rows[kGlyphH];
};

// Capitals, digits and the few signs the notices use.
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
};

const Glyph* GlyphOf(char c) {
  // The table has capitals only, so small letters are shown as capitals. The cast matters: toupper
  // is undefined for a negative char.
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a sign the font lacks
}

// One font pixel is this many picture pixels: the text grows with the
// window, as large beside the picture as at 1x.
int PixelSize(int pictureHeight) { return std::max(1, pictureHeight / 240); }

}  // namespace

// A new message replaces the one before it and starts the full time again; nothing is queued.
// nowNs must come from the same clock that untilNs_ is later compared with.
void Notice::Show(std::string text, int64_t nowNs) {
  text_ = std::move(text);
  untilNs_ = nowNs + kShownNs;
}

// The box in picture coordinates, clipped to the picture. Ten characters on a picture 480 high: k
// is 2, so x is 8, w is (60 - 1 + 6) * 2 = 130, h is 13 * 2 = 26 and y is 480 - 26 - 8 = 446.
Box Notice::BoxIn(int pictureWidth, int pictureHeight) const {
  const int k = PixelSize(pictureHeight);
  Box box;
  box.x = 4 * k;
  // The -1 drops the blank column after the last letter, which leaves equal padding on both sides.
  box.w = std::min<int>((static_cast<int>(text_.size()) * kAdvance - 1 + 2 * kPadding) * k,
                        pictureWidth - box.x);
  box.h = std::min((kGlyphH + 2 * kPadding) * k, pictureHeight);
  // A picture narrower than the left margin would give a negative width; at 0 the loops in Draw
  // paint nothing.
  box.w = std::max(box.w, 0);
  box.h = std::max(box.h, 0);
  // At the picture's foot: the game's score lines are at its top.
  box.y = std::max(0, pictureHeight - box.h - 4 * k);
  return box;
}

// The buffer may hold just a part of the picture: originX and originY are the picture coordinates
// of its first pixel, while width and height are its own size.
void Notice::Draw(uint32_t* pixels, int pitchBytes, int width, int height, int pictureWidth,
                  int pictureHeight, int originX, int originY) const {
  const int k = PixelSize(pictureHeight);
  const Box box = BoxIn(pictureWidth, pictureHeight);
  auto put = [&](int px, int py, uint32_t colour) {  // picture coordinates
    const int x = px - originX, y = py - originY;
    // Pixels outside the buffer are dropped here, so the loops below can run over the whole box.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // The pitch is in bytes and may exceed width * 4, so the row is found on a byte pointer before
    // going back to pixels.
    reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitchBytes)[x] = colour;
  };
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      // The border is k pixels thick on all four sides, one font pixel at any scale.
      const bool edge =
          y - box.y < k || box.y + box.h - y <= k || x - box.x < k || box.x + box.w - x <= k;
      put(x, y, edge ? kEdge : kPaper);
    }
  const int left = box.x + kPadding * k, top = box.y + kPadding * k;
  for (size_t i = 0; i < text_.size(); ++i) {
    const Glyph* g = GlyphOf(text_[i]);
    // The position comes from i, so a character without a glyph still leaves a gap of one full
    // advance.
    if (!g) continue;
    const int gx = left + static_cast<int>(i) * kAdvance * k;
    for (int row = 0; row < kGlyphH; ++row)
      for (int col = 0; col < kGlyphW; ++col) {
        if (g->rows[row][col] != '#') continue;
        const int x0 = gx + col * k, y0 = top + row * k;
        // A font pixel that would cross the right or bottom of a clipped box is left out whole,
        // not cut.
        if (x0 + k > box.x + box.w || y0 + k > box.y + box.h) continue;  // clipped by the box
        for (int dy = 0; dy < k; ++dy)
          for (int dx = 0; dx < k; ++dx) put(x0 + dx, y0 + dy, kInk);
      }
  }
}

}  // namespace host
