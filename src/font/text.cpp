/*
 * Draws text with the glyphs of a sprite sheet, each character going through GlyphPos to a record
 * in the sheet and then to a blit function. The public routines only choose the layout,
 * proportional or fixed cells, and the blit, transparent or blended; DrawProportional and
 * DrawFixed do the work and return the advanced x. Numbers become text with thousands commas first
 * and then take the fixed layout. LoadFont fills the font's sheet and index, so it has to run
 * before these are passed in for drawing.
 */
#include "font/text.h"

#include <algorithm>
#include <string>

#include "platform/draw.h"

namespace font {
namespace {

constexpr int kPageWidth = 320;

using Blit = void (*)(Page, int16_t, int16_t, const WordArray&, int32_t);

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

int16_t DrawProportional(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                         const WordArray& sheet, const WordArray& index, Blit blit) {
  // Centring replaces the caller's x. Widths 8, 6 and 8 sum to 176 in eighths, so the text is 22
  // wide and starts at (320 - 22) / 2 = 149.
  if (centred == kCentred) {
    int32_t sum = 0;
    for (char c : text) sum += Word0(sheet, GlyphPos(c, index));
    x = static_cast<int16_t>((kPageWidth - sum / 8) / 2);
  }
  for (char c : text) {
    const int32_t pos = GlyphPos(c, index);
    // A skipped character takes no space, which agrees with the 0 it added to the centring sum.
    if (pos < 0) continue;
    blit(page, x, y, sheet, pos);
    x = static_cast<int16_t>(x + platform::RecordWidth(sheet, pos));
  }
  return x;
}

int16_t DrawFixed(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                  const WordArray& sheet, const WordArray& index, Blit blit) {
  // Each cell is as wide as the blank's glyph, record 1.
  const int16_t cell = platform::RecordWidth(sheet, platform::RecordPos(index, 1));
  if (centred == kCentred)
    x = static_cast<int16_t>((kPageWidth - static_cast<int32_t>(text.size()) * cell) / 2);
  for (char c : text) {
    const int32_t pos = GlyphPos(c, index);
    // Unlike in DrawProportional, a character without a glyph still takes up its cell, so the
    // columns stay aligned.
    if (pos >= 0) blit(page, x, y, sheet, pos);
    x = static_cast<int16_t>(x + cell);
  }
  return x;
}

// Digits grouped in threes from the right with commas; the sign counts as
// a digit, so -100 comes out as "-,100".
std::string GroupedNumber(int32_t number) {
  const std::string s = std::to_string(number);
  std::string t;
  int k = 0;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    // k is the number of digits in the current group. For 1234 the reversed text grows to "432", k
    // is 3, and the comma goes in before the 1.
    if (k == 3) t += ',';
    t += *it;
    k = (k % 3) + 1;
  }
  std::reverse(t.begin(), t.end());
  const size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

}  // namespace

int16_t DrawText(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                 const WordArray& sheet, const WordArray& index) {
  return DrawProportional(page, x, y, text, centred, sheet, index, platform::PutSpriteTransparent);
}

int16_t DrawTextFixed(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                      const WordArray& sheet, const WordArray& index) {
  return DrawFixed(page, x, y, text, centred, sheet, index, platform::PutSpriteTransparent);
}

int16_t DrawTextBlended(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                        const WordArray& sheet, const WordArray& index) {
  return DrawProportional(page, x, y, text, centred, sheet, index, platform::PutSpriteBlended);
}

int16_t DrawTextFixedBlended(Page page, int16_t x, int16_t y, std::string_view text,
                             int16_t centred, const WordArray& sheet, const WordArray& index) {
  return DrawFixed(page, x, y, text, centred, sheet, index, platform::PutSpriteBlended);
}

int16_t DrawNumber(Page page, int16_t x, int16_t y, int32_t number, int16_t centred,
                   const WordArray& sheet, const WordArray& index) {
  // A comma fills a whole cell, so 1234 takes five.
  return DrawFixed(page, x, y, GroupedNumber(number), centred, sheet, index,
                   platform::PutSpriteTransparent);
}

int16_t DrawNumberBlended(Page page, int16_t x, int16_t y, int32_t number, int16_t centred,
                          const WordArray& sheet, const WordArray& index) {
  return DrawFixed(page, x, y, GroupedNumber(number), centred, sheet, index,
                   platform::PutSpriteBlended);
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
