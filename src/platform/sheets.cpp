#include "platform/sheets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "host/host.h"
#include "platform/image_format.h"

namespace platform {

WordArray fontSheet;
WordArray fontIndex;
WordArray spriteSheet;
WordArray spriteIndex;
std::string spriteFile;
uint32_t sheetsIndexed = 0;

namespace {

// The most records an index can hold.
constexpr int kMaxIndexEntries = 1000;

// Element k (1-based) of a sheet; elements outside it read as 0 so that a
// damaged sheet cannot make the index builder read past its end.
int16_t Element(const WordArray& sheet, int32_t k) {
  if (k < 1 || k > static_cast<int32_t>(sheet.size())) return 0;
  return sheet[static_cast<size_t>(k - 1)];
}

int16_t WordAtByte(const WordArray& sheet, int32_t recordPos) {
  if (recordPos < 0 || recordPos + 2 > static_cast<int32_t>(sheet.size() * 2)) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(sheet.data());
  return static_cast<int16_t>(bytes[recordPos] | (bytes[recordPos + 1] << 8));
}

// The whole file, or the program stops naming it: the game cannot run
// without any of its pictures.
std::vector<uint8_t> ReadImageFile(std::string_view fileName) {
  auto bytes = host::ReadDataFile(fileName);
  if (!bytes) host::Fatal(fileName, "File not found");
  const auto header = ParseImageHeader(*bytes);
  if (!header || bytes->size() < static_cast<size_t>(kImageHeaderBytes) + header->length)
    host::Fatal(fileName, "Input past end of file");
  return std::move(*bytes);
}

}  // namespace

void LoadImageFile(std::string_view fileName, WordArray& sheet) {
  const std::vector<uint8_t> file = ReadImageFile(fileName);
  const int32_t size = static_cast<int32_t>(file.size());
  const int32_t n = (size - kImageHeaderBytes) / 2;

  sheet.assign(static_cast<size_t>(n), 0);

  const ImageHeader header = *ParseImageHeader(file);
  // An odd length in a file without a spare byte would run one byte past
  // the room the sizing made; only whole room is filled.
  const size_t length = std::min<size_t>(header.length, static_cast<size_t>(n) * 2);
  if (length > 0) std::memcpy(sheet.data(), file.data() + kImageHeaderBytes, length);
}

void BuildSpriteIndex(const WordArray& sheet, WordArray& index) {
  std::array<int16_t, kMaxIndexEntries + 1> list{};
  int32_t pos = 1;
  int n = 1;
  const int32_t last = static_cast<int32_t>(sheet.size());
  do {
    list[static_cast<size_t>(n)] = static_cast<int16_t>(pos);
    n = n + 1;
    const int16_t w = static_cast<int16_t>(Element(sheet, pos) / 8);
    const int16_t h = Element(sheet, pos + 1);
    int32_t size = static_cast<int16_t>(w * h + 4);
    if (size % 2 != 0) size = size + 1;
    pos = pos + size / 2;
    // A full list ends the index: a damaged sheet may hold more records
    // than fit, or records of no or negative size that never reach the end.
  } while (pos < last && n <= kMaxIndexEntries);
  index.assign(list.begin() + 1, list.begin() + n);
  ++sheetsIndexed;
}

void LoadSpriteSheet() {
  LoadImageFile(spriteFile, spriteSheet);
  BuildSpriteIndex(spriteSheet, spriteIndex);
}

void LoadScreenImage(std::string_view fileName, int16_t offset) {
  const std::vector<uint8_t> file = ReadImageFile(fileName);
  const ImageHeader header = *ParseImageHeader(file);
  uint8_t* screen = host::ScreenPage();
  // Data beyond the page's end is not shown.
  const int32_t start = static_cast<uint16_t>(offset);
  const int32_t room = std::max<int32_t>(0, host::kPageBytes - start);
  const int32_t count = std::min<int32_t>(header.length, room);
  if (count > 0) std::memcpy(screen + start, file.data() + kImageHeaderBytes, count);
}

int16_t RecordWidth(const WordArray& sheet, int32_t recordPos) {
  if (recordPos < 0 || recordPos + 4 > static_cast<int32_t>(sheet.size() * 2)) return 0;
  return static_cast<int16_t>(WordAtByte(sheet, recordPos) / 8);
}

int16_t RecordHeight(const WordArray& sheet, int32_t recordPos) {
  if (recordPos < 0 || recordPos + 4 > static_cast<int32_t>(sheet.size() * 2)) return 0;
  return WordAtByte(sheet, recordPos + 2);
}

}  // namespace platform
