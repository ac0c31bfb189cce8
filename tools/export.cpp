// Contact sheets of sheets and fonts, and the title picture as shown.
#include <algorithm>
#include <string>

#include "asset_error.h"
#include "game_files.h"
#include "palette_file.h"
#include "platform/image_format.h"
#include "png_io.h"
#include "sheet_file.h"
#include "sheet_tools.h"
#include "title_source.h"

namespace assets {
namespace {

// A 3x5 font for the labels of the cells: digits, 'x' and '?'.
constexpr const char* kDigitGlyphs[] = {
    "###"
    "#.#"
    "#.#"
    "#.#"
    "###",
    ".#."
    "##."
    ".#."
    ".#."
    "###",
    "###"
    "..#"
    "###"
    "#.."
    "###",
    "###"
    "..#"
    ".##"
    "..#"
    "###",
    "#.#"
    "#.#"
    "###"
    "..#"
    "..#",
    "###"
    "#.."
    "###"
    "..#"
    "###",
    "###"
    "#.."
    "###"
    "#.#"
    "###",
    "###"
    "..#"
    ".#."
    ".#."
    ".#.",
    "###"
    "#.#"
    "###"
    "#.#"
    "###",
    "###"
    "#.#"
    "###"
    "..#"
    "###",
};
// Rows follow one another without a break, so pixel gx, gy is character gy * 3 + gx and a glyph
// needs exactly 15 characters.
constexpr const char* kTimesGlyph =
    "..."
    "#.#"
    ".#."
    "#.#"
    "...";
constexpr const char* kUnknownGlyph =
    "##."
    "..#"
    ".#."
    "..."
    ".#.";

constexpr int kLabelScale = 2;
// Three glyph columns and one empty column between characters, 8 image pixels in all.
constexpr int kLabelAdvance = 4 * kLabelScale;
constexpr int kLabelHeight = 5 * kLabelScale;
constexpr int kMargin = 8;
// A limit for wrapping, not for the image: a cell wider than this still gets a row of its own and
// widens the picture.
constexpr int kMaxSheetWidth = 960;

constexpr uint8_t kBackground[3] = {36, 38, 46};
constexpr uint8_t kLabel[3] = {230, 230, 210};
constexpr uint8_t kCheckLight[3] = {110, 110, 120};
constexpr uint8_t kCheckDark[3] = {80, 80, 90};

int LabelWidth(const std::string& text) { return static_cast<int>(text.size()) * kLabelAdvance; }

void DrawLabel(RgbImage& image, int x, int y, const std::string& text) {
  for (const char ch : text) {
    // A space draws nothing but still moves x on. Any character without a glyph shows as the
    // question mark, so a label never indexes outside the digit table.
    const char* glyph = ch >= '0' && ch <= '9' ? kDigitGlyphs[ch - '0']
                        : ch == 'x'            ? kTimesGlyph
                        : ch == ' '            ? nullptr
                                               : kUnknownGlyph;
    if (glyph != nullptr)
      for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 3; ++gx)
          if (glyph[gy * 3 + gx] == '#')
            image.Fill(x + gx * kLabelScale, y + gy * kLabelScale, kLabelScale, kLabelScale,
                       kLabel);
    x += kLabelAdvance;
  }
}

void Colour(const Palette& palette, uint8_t index, uint8_t* rgb) {
  // The palette is a flat run of colour triples, so index 5 takes entries 15, 16 and 17.
  for (int c = 0; c < 3; ++c) rgb[c] = To8Bit(palette[index * 3 + c]);
}

// Works in two passes, because the image size is known only after every cell has been placed: the
// first loop lays out the cells, the second draws them.
void ExportSheet(const SheetFile& sheet, const Palette& palette, const std::string& out,
                 const ExportOptions& options) {
  // A scale of 0 or less means "not given". The default is 3 here and 2 for the title and the
  // maps.
  const int scale = options.scale > 0 ? options.scale : 3;
  struct Cell {
    // Points into sheet.records, which outlives the cells and does not change while they exist.
    const SheetRecord* record;
    std::string label;
    int x, y, w, h;
  };
  std::vector<Cell> cells;
  int x = kMargin, y = kMargin, rowHeight = 0, width = 0;
  for (const SheetRecord& r : sheet.records) {
    Cell cell{
        &r,
        std::to_string(r.number) + " " + std::to_string(r.width) + "x" + std::to_string(r.height),
        0,
        0,
        0,
        0};
    // A record without pixels keeps its label but takes no room for a picture, whatever width and
    // height it claims.
    const int pw = r.pixels.empty() ? 0 : r.width * scale;
    const int ph = r.pixels.empty() ? 0 : r.height * scale;
    // The label can be wider than the sprite: "12 8x8" takes 6 * 8 = 48 pixels, while the sprite
    // at scale 3 takes 24.
    cell.w = std::max(pw, LabelWidth(cell.label));
    cell.h = kLabelHeight + 4 + ph;
    // The first test keeps a cell that is too wide for any row from wrapping again and leaving an
    // empty row. Otherwise the right edge may reach 952: a cell 60 wide at x = 900 would end at
    // 960 and moves down.
    if (x > kMargin && x + cell.w > kMaxSheetWidth - kMargin) {
      x = kMargin;
      y += rowHeight + kMargin * 2;
      rowHeight = 0;
    }
    cell.x = x;
    cell.y = y;
    x += cell.w + kMargin * 2;
    rowHeight = std::max(rowHeight, cell.h);
    // The widest row decides, so this is a running maximum over all rows and not the last x.
    width = std::max(width, cell.x + cell.w + kMargin);
    cells.push_back(cell);
  }
  RgbImage image(width, y + rowHeight + kMargin, kBackground[0], kBackground[1], kBackground[2]);
  for (const Cell& cell : cells) {
    const SheetRecord& r = *cell.record;
    DrawLabel(image, cell.x, cell.y, cell.label);
    const int top = cell.y + kLabelHeight + 4;
    for (int py = 0; py < static_cast<int>(r.pixels.empty() ? 0 : r.height); ++py)
      for (int px = 0; px < r.width; ++px) {
        // Pixels lie row by row, with the record's own width as the stride.
        const uint8_t index = r.pixels[static_cast<size_t>(py) * r.width + px];
        uint8_t rgb[3];
        Colour(palette, index, rgb);
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            const int ix = cell.x + px * scale + sx, iy = top + py * scale + sy;
            // Index 0 shows as a checkerboard unless the options ask for opaque. The squares are 4
            // image pixels wide at any scale and are counted from the image's corner, so the
            // pattern runs on from pixel to pixel. At 8,12 the sum is 2 + 3 = 5, which is odd and
            // therefore light.
            if (index == 0 && !options.opaque)
              image.Set(ix, iy, ((ix / 4 + iy / 4) % 2) != 0 ? kCheckLight : kCheckDark);
            else
              image.Set(ix, iy, rgb);
          }
      }
  }
  WriteRgbPng(out, image);
}

void ExportPicture(const std::vector<uint8_t>& data, const Palette& palette, const std::string& out,
                   const ExportOptions& options) {
  const int scale = options.scale > 0 ? options.scale : 2;
  // Expands the data to a full page, so the loops below can index every position of the screen.
  const std::vector<uint8_t> screen = TitleScreen(data);
  RgbImage image(kPageWidth * scale, kPageHeight * scale, 0, 0, 0);
  for (int y = 0; y < kPageHeight; ++y)
    for (int x = 0; x < kPageWidth; ++x) {
      uint8_t rgb[3];
      Colour(palette, screen[static_cast<size_t>(y) * kPageWidth + x], rgb);
      image.Fill(x * scale, y * scale, scale, scale, rgb);
    }
  WriteRgbPng(out, image);
}

// One record at 1x with the palette as the PNG's own, for an image editor;
// import reads the same indices back.
void ExportSprite(const SheetFile& sheet, const std::string& file, const Palette& palette,
                  const std::string& out, int number) {
  // Numbers count from 1. The caller comes here only with a number above 0, so taking 1 off below
  // cannot wrap round.
  if (number > static_cast<int>(sheet.records.size()))
    Fail(file, 0,
         "holds " + std::to_string(sheet.records.size()) + " records, not " +
             std::to_string(number));
  const SheetRecord& r = sheet.records[static_cast<size_t>(number) - 1];
  if (r.pixels.empty())
    Fail(file, 0, "record " + std::to_string(number) + " runs past the end of the data");
  // All 256 colours are written, even unused ones, so that each pixel index keeps its meaning in
  // the PNG.
  std::vector<uint8_t> colours(256 * 3);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = To8Bit(palette[i]);
  WriteIndexedPng(out, IndexedImage{r.width, r.height, r.pixels}, colours);
}

}  // namespace

void ExportPng(const std::string& file, const std::string& paletteName, const std::string& out,
               const ExportOptions& options) {
  const Palette palette = LoadAnyPalette(paletteName);
  // A chosen sprite goes first: the file is then read as a sheet without a look at its header.
  if (options.sprite > 0) {
    ExportSprite(ReadSheetFile(file), file, palette, out, options.sprite);
    return;
  }
  const std::vector<uint8_t> bytes = ReadBinaryFile(file);
  // The header may be absent, so it is tested before its fields are used. The size test comes last
  // and makes sure the file holds as many bytes as the header promises. A file that fails any of
  // the tests is read as a sheet.
  const auto header = platform::ParseImageHeader(bytes);
  // The title is the one memory image that fills the screen from its offset.
  if (header && header->marker == platform::kImageMarker &&
      header->length == kPageBytes - kTitleOffset &&
      bytes.size() >= static_cast<size_t>(platform::kImageHeaderBytes) + header->length) {
    ExportPicture(std::vector<uint8_t>(bytes.begin() + platform::kImageHeaderBytes, bytes.end()),
                  palette, out, options);
    return;
  }
  ExportSheet(ReadSheetFile(file), palette, out, options);
}

void ExportMapPng(const std::string& map, const std::string& sheetFile,
                  const std::string& paletteName, const std::string& out,
                  const ExportOptions& options) {
  constexpr int kCols = 18, kRows = 17, kTile = 20;
  const Palette palette = LoadAnyPalette(paletteName);
  std::vector<int> lines;
  const std::vector<int16_t> codes = ParseMapFile(ReadTextFile(map), map, &lines);
  const SheetFile sheet = ReadSheetFile(sheetFile);
  // Must run before drawing: the loop below indexes the records with the low byte minus 1, and a
  // code such as 256, with low byte 0, would index far outside.
  CheckMapTiles(codes, static_cast<int>(sheet.records.size()), map, sheetFile, &lines);
  const int scale = options.scale > 0 ? options.scale : 2;
  RgbImage image(kCols * kTile * scale, kRows * kTile * scale, 0, 0, 0);
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kCols; ++col) {
      // Only the low 8 bits pick the sprite: 305 & 0xFF is 49, which is record index 48.
      const SheetRecord& r =
          sheet.records[static_cast<size_t>(codes[row * kCols + col] & 0xFF) - 1];
      // The last column and the last row are drawn at a third of their brightness, so a component
      // of 240 becomes 80. The part at full brightness is 17 by 16 tiles.
      const bool hidden = col == kCols - 1 || row == kRows - 1;
      // Clipped to the tile, so a larger sprite cannot spill over its neighbours. A smaller
      // sprite, or a record without pixels, leaves the black background. Unlike on a contact
      // sheet, index 0 is drawn in its palette colour.
      for (int y = 0; y < std::min(r.height, kTile) && !r.pixels.empty(); ++y)
        for (int x = 0; x < std::min(r.width, kTile); ++x) {
          uint8_t rgb[3];
          Colour(palette, r.pixels[static_cast<size_t>(y) * r.width + x], rgb);
          if (hidden)
            for (uint8_t& c : rgb) c = static_cast<uint8_t>(c / 3);
          image.Fill((col * kTile + x) * scale, (row * kTile + y) * scale, scale, scale, rgb);
        }
    }
  WriteRgbPng(out, image);
}

// Lists one record per line under a heading. Records whose data is cut short are marked instead of
// refused, so a damaged sheet can still be inspected.
std::string SheetInfo(const std::string& file) {
  const SheetFile sheet = ReadSheetFile(file);
  std::string text = "number width height start\n";
  for (const SheetRecord& r : sheet.records)
    text += std::to_string(r.number) + " " + std::to_string(r.width) + " " +
            std::to_string(r.height) + " " + std::to_string(r.startElement) +
            (r.pixels.empty() ? " (runs past the data)" : "") + "\n";
  return text;
}

}  // namespace assets
