// A compiled sheet read back the way the game reads it: the words loaded
// from the memory image, the index built over them, the records it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct SheetRecord {
  int number = 0;
  int startElement = 0;  // 1-based word element, as the game's index holds it
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // empty when the record runs past the data
};

struct SheetFile {
  std::vector<uint8_t> data;  // the image's data bytes
  std::vector<SheetRecord> records;
};

SheetFile ReadSheetFile(const std::string& path);

// The start elements the game's index building finds in these data bytes.
std::vector<int> BuildIndex(const std::vector<uint8_t>& data);

}  // namespace assets
