#include "font/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/draw.h"

namespace font {
namespace {

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;

// The glyph's record, or -1 for a character the font has no glyph for;
// such characters are skipped (the game's texts hold none).
int32_t GlyphPos(char character, const WordArray& index) {
  // Records count from 1 and the font starts at the blank: ' ' (32) is record 1, 'A' (65) is
  // record 34. The cast keeps bytes above 127 positive where char is signed.
  const int glyph = static_cast<unsigned char>(character) - 31;
  return platform::RecordPos(index, glyph);
}

// Word 0 of the record: the glyph's width times eight.
int32_t Word0(const WordArray& sheet, int32_t pos) {
  // pos counts bytes while the sheet holds 16-bit words, hence the factor 2 here and the halving
  // below. A missing glyph (-1) measures 0.
  if (pos < 0 || pos + 4 > static_cast<int32_t>(sheet.size() * 2)) return 0;
  return sheet[static_cast<size_t>(pos / 2)];
}

template <typename BlitFn>
int16_t DrawProportional(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                         const WordArray& sheet, const WordArray& index, BlitFn blit) {
  if (centred == kCentred) {
    int32_t sum = 0;
    for (char c : text) sum += Word0(sheet, GlyphPos(c, index));
    x = static_cast<int16_t>((kPageWidth - sum / 8) / 2);
  }
  for (char c : text) {
    const int32_t pos = GlyphPos(c, index);
    if (pos < 0) continue;
    blit(page, x, y, sheet, pos);
    x = static_cast<int16_t>(x + platform::RecordWidth(sheet, pos));
  }
  return x;
}

int16_t DrawFixed(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                  const WordArray& sheet, const WordArray& index) {
  const int16_t cell = platform::RecordWidth(sheet, platform::RecordPos(index, 1));
  if (centred == kCentred)
    x = static_cast<int16_t>((kPageWidth - static_cast<int32_t>(text.size()) * cell) / 2);
  for (char c : text) {
    const int32_t pos = GlyphPos(c, index);
    if (pos >= 0) platform::PutSpriteTransparent(page, x, y, sheet, pos);
    x = static_cast<int16_t>(x + cell);
  }
  return x;
}

// A line drawn before, kept as its ink. The game draws the same few lines
// every frame (the score lines), and laying a kept line is a few wide moves
// a row where its letters are a blit each. Only transparent letters are
// kept: their ink does not depend on the page beneath.
constexpr size_t kKeptChars = 40;
constexpr int kKeptRows = 16;
constexpr int kKeptLines = 8;

struct KeptLine {
  bool used = false;
  // What the line was drawn from. A sheet changes only when it is indexed
  // again (platform::sheetsIndexed).
  const int16_t* sheetData = nullptr;
  size_t sheetSize = 0;
  const int16_t* indexData = nullptr;
  size_t indexSize = 0;
  uint32_t indexed = 0;
  int16_t x = 0, y = 0, centred = 0;
  size_t length = 0;
  char text[kKeptChars] = {};
  // What drawing it did: the boxes its letters noted, in their order, and
  // their ink within the box around them all.
  int16_t end = 0;
  int boxCount = 0;
  platform::PageRect boxes[kKeptChars] = {};
  platform::PageRect ink = {};
  uint8_t pixels[kKeptRows * kPageWidth] = {};

  bool Is(int16_t atX, int16_t atY, std::string_view line, int16_t centring, const WordArray& sheet,
          const WordArray& index) const {
    return used && y == atY && x == atX && centred == centring && length == line.size() &&
           sheetData == sheet.data() && indexData == index.data() &&
           indexed == platform::sheetsIndexed && sheetSize == sheet.size() &&
           indexSize == index.size() && std::memcmp(text, line.data(), length) == 0;
  }
};

std::array<KeptLine, kKeptLines> keptLines;
size_t nextKept = 0;
// Letters are drawn here to be kept; all zeros between two keepings.
std::array<uint8_t, kPageWidth * kPageHeight> scratch{};

// The line kept for these arguments, drawn and kept now if it was not;
// nullptr for a line too long or too tall to keep.
const KeptLine* KeptLineFor(int16_t x, int16_t y, std::string_view text, int16_t centred,
                            const WordArray& sheet, const WordArray& index) {
  for (const KeptLine& line : keptLines)
    if (line.Is(x, y, text, centred, sheet, index)) return &line;
  if (text.size() > kKeptChars) return nullptr;

  KeptLine& line = keptLines[nextKept];
  line.used = false;
  line.boxCount = 0;
  line.end = DrawProportional(
      scratch.data(), x, y, text, centred, sheet, index,
      [&line](Page page, int16_t atX, int16_t atY, const WordArray& s, int32_t pos) {
        platform::PutSpriteTransparent(page, atX, atY, s, pos);
        platform::PageRect box;
        if (platform::TransparentSpriteBox(atX, atY, s, pos, box))
          line.boxes[line.boxCount++] = box;
      });
  platform::PageRect& ink = line.ink;
  ink = {kPageWidth, kPageHeight, 0, 0};
  for (int b = 0; b < line.boxCount; ++b) {
    ink.left = std::min(ink.left, line.boxes[b].left);
    ink.top = std::min(ink.top, line.boxes[b].top);
    ink.right = std::max(ink.right, line.boxes[b].right);
    ink.bottom = std::max(ink.bottom, line.boxes[b].bottom);
  }
  if (line.boxCount == 0) ink = {0, 0, 0, 0};
  const int cols = ink.right - ink.left;
  const int rows = ink.bottom - ink.top;
  for (int row = 0; row < rows; ++row) {
    uint8_t* from = scratch.data() + (ink.top + row) * kPageWidth + ink.left;
    if (rows <= kKeptRows) std::memcpy(line.pixels + row * cols, from, static_cast<size_t>(cols));
    std::memset(from, 0, static_cast<size_t>(cols));
  }
  if (rows > kKeptRows) return nullptr;

  line.used = true;
  line.sheetData = sheet.data();
  line.sheetSize = sheet.size();
  line.indexData = index.data();
  line.indexSize = index.size();
  line.indexed = platform::sheetsIndexed;
  line.x = x;
  line.y = y;
  line.centred = centred;
  line.length = text.size();
  std::memcpy(line.text, text.data(), text.size());
  nextKept = (nextKept + 1) % keptLines.size();
  return &line;
}

}  // namespace

int16_t DrawText(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                 const WordArray& sheet, const WordArray& index) {
  if (const KeptLine* line = KeptLineFor(x, y, text, centred, sheet, index)) {
    for (int b = 0; b < line->boxCount; ++b) {
      const platform::PageRect& box = line->boxes[b];
      platform::NoteDrawn(page, box.left, box.top, box.right, box.bottom);
    }
    const platform::PageRect& ink = line->ink;
    if (ink.right > ink.left)
      platform::PutInk(page, ink.left, ink.top, line->pixels, ink.right - ink.left,
                       ink.right - ink.left, ink.bottom - ink.top);
    return line->end;
  }
  return DrawProportional(page, x, y, text, centred, sheet, index, platform::PutSpriteTransparent);
}

int16_t DrawTextFixed(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                      const WordArray& sheet, const WordArray& index) {
  return DrawFixed(page, x, y, text, centred, sheet, index);
}

std::string NumberText(int32_t number) {
  // Built in place: GCC 12 warns falsely about "x" + std::string.
  std::string text = number < 0 ? "" : " ";
  text += std::to_string(number);
  return text;
}

void LoadFont() {
  platform::LoadImageFile("font.fnt", platform::fontSheet);
  // The index is built from the sheet's contents, so the sheet must be loaded first.
  platform::BuildSpriteIndex(platform::fontSheet, platform::fontIndex);
}

}  // namespace font
