/*
 * Loads a compiled sheet and finds its records. ReadSheetFile checks the header and takes the
 * data, BuildIndex then walks from record to record by their computed sizes, and each start found
 * is decoded into a SheetRecord.
 */
#include "sheet_file.h"

#include "asset_error.h"
#include "platform/image_format.h"

namespace assets {
namespace {

constexpr int kMaxIndex = 1000;

// Words are counted from 1 and stored low byte first, so element 1 is bytes 0 and 1. Bytes past
// the end read as 0.
int16_t Element(const std::vector<uint8_t>& data, int32_t element) {
  const size_t at = static_cast<size_t>(element - 1) * 2;
  const int lo = at < data.size() ? data[at] : 0;
  const int hi = at + 1 < data.size() ? data[at + 1] : 0;
  return static_cast<int16_t>(lo | (hi << 8));
}

}  // namespace

std::vector<int> BuildIndex(const std::vector<uint8_t>& data) {
  // Same steps as the game: the record size in 16-bit arithmetic, padded even.
  const int32_t last = static_cast<int32_t>(data.size() / 2);
  std::vector<int> index;
  int32_t pos = 1;
  // The body runs before the test, so even empty data yields one record, starting at 1.
  do {
    // The cap also ends a walk that makes no headway, when the 16-bit size wraps to 0 or below.
    if (static_cast<int>(index.size()) == kMaxIndex) break;
    index.push_back(pos);
    const int16_t w = static_cast<int16_t>(Element(data, pos) / 8);
    const int16_t h = Element(data, pos + 1);
    // A record of 5 by 3 pixels takes 15 + 4 = 19 bytes, padded to 20, so the next one starts 10
    // words on.
    int32_t size = static_cast<int16_t>(w * h + 4);
    if (size % 2 != 0) size += 1;
    pos += size / 2;
  } while (pos < last);
  return index;
}

SheetFile ReadSheetFile(const std::string& path) {
  const std::vector<uint8_t> file = ReadBinaryFile(path);
  const auto header = platform::ParseImageHeader(file);
  if (!header) Fail(path, 0, "shorter than a memory-image header");
  if (header->marker != platform::kImageMarker) Fail(path, 0, "not a memory image (no FDh marker)");
  if (file.size() < static_cast<size_t>(platform::kImageHeaderBytes) + header->length)
    Fail(path, 0, "shorter than its header's length field");
  SheetFile sheet;
  // The game sizes its array from the file: (size - 7) / 2 words.
  const size_t words = (file.size() - platform::kImageHeaderBytes) / 2;
  sheet.data.assign(file.begin() + platform::kImageHeaderBytes,
                    file.begin() + platform::kImageHeaderBytes + header->length);
  // Pads with zeros or cuts: 21 bytes after the header make 10 words, so 20 bytes stay.
  sheet.data.resize(words * 2, 0);
  const std::vector<int> index = BuildIndex(sheet.data);
  for (size_t k = 0; k < index.size(); ++k) {
    SheetRecord r;
    r.number = static_cast<int>(k) + 1;
    r.startElement = index[k];
    r.width = Element(sheet.data, index[k]) / 8;
    r.height = Element(sheet.data, index[k] + 1);
    const size_t at = static_cast<size_t>(index[k] - 1) * 2 + 4;
    // A record that fails this test is still listed, without pixels, so later records keep their
    // numbers.
    if (r.width > 0 && r.height > 0 &&
        at + static_cast<size_t>(r.width) * static_cast<size_t>(r.height) <= sheet.data.size())
      r.pixels.assign(sheet.data.begin() + static_cast<long>(at),
                      sheet.data.begin() + static_cast<long>(at) + r.width * r.height);
    sheet.records.push_back(std::move(r));
  }
  return sheet;
}

}  // namespace assets
