// The text routines of the bitmap font. Each returns x after the last glyph
// (the value the caller's x variable would hold afterwards).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sheets.h"
#include "platform/video.h"

namespace font {

using platform::Page;
using platform::WordArray;

constexpr int16_t kCentred = -1;

int16_t DrawText(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                 const WordArray& sheet, const WordArray& index);
int16_t DrawTextFixed(Page page, int16_t x, int16_t y, std::string_view text, int16_t centred,
                      const WordArray& sheet, const WordArray& index);

// A number as the game shows it: one blank before zero or positive values,
// "-" before negative ones, no blank after.
std::string NumberText(int32_t number);

// Loads "font.fnt" into fontSheet and builds fontIndex.
void LoadFont();

}  // namespace font
