// Application icons drawn from the game's own sprites.
#include <algorithm>
#include <string>

#include "asset_error.h"
#include "palette_file.h"
#include "png_io.h"
#include "sheet_file.h"
#include "sheet_tools.h"

namespace assets {

void ExportIconPng(const std::string& sheetFile, const std::string& paletteName, int number,
                   int size, const std::string& out) {
  const Palette palette = LoadAnyPalette(paletteName);
  const SheetFile sheet = ReadSheetFile(sheetFile);
  if (number > static_cast<int>(sheet.records.size()) ||
      sheet.records[static_cast<size_t>(number) - 1].pixels.empty())
    Fail(sheetFile, 0, "has no drawable record " + std::to_string(number));
  const SheetRecord& r = sheet.records[static_cast<size_t>(number) - 1];
  // A whole factor keeps every art pixel the same size; only icons smaller
  // than the sprite drop some of its rows and columns.
  const int longest = std::max(r.width, r.height);
  const double scale = size >= longest ? size / longest : static_cast<double>(size) / longest;
  const int w = static_cast<int>(r.width * scale), h = static_cast<int>(r.height * scale);
  const int left = (size - w) / 2, top = (size - h) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(r.width - 1, static_cast<int>(x / scale));
      const int sy = std::min(r.height - 1, static_cast<int>(y / scale));
      const uint8_t index = r.pixels[static_cast<size_t>(sy) * r.width + sx];
      if (index == 0) continue;
      uint8_t* p = &rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = To8Bit(palette[index * 3 + c]);
      p[3] = 255;
    }
  WriteRgbaPng(out, size, size, rgba);
}

}  // namespace assets
