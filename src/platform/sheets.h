// Memory-image files, sprite sheets and their index.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A 1-based array of signed 16-bit words: element k is at [k - 1].
using WordArray = std::vector<int16_t>;

extern WordArray fontSheet;
extern WordArray fontIndex;
extern WordArray spriteSheet;
extern WordArray spriteIndex;
extern std::string spriteFile;
// Counts the sheets indexed. A sheet changes only when it is loaded and
// indexed again, so whatever keeps pictures drawn from one knows by this
// number when to draw them again.
extern uint32_t sheetsIndexed;

void LoadImageFile(std::string_view fileName, WordArray& sheet);
void BuildSpriteIndex(const WordArray& sheet, WordArray& index);
void LoadSpriteSheet();
void LoadScreenImage(std::string_view fileName, int16_t offset);

// Byte position of record `number` in its sheet (2 * (entry - 1)), or -1
// when the index has no such entry. Drawing a position of -1 draws nothing.
inline int32_t RecordPos(const WordArray& index, int number) {
  if (number < 1 || number > static_cast<int>(index.size())) return -1;
  const int16_t entry = index[static_cast<size_t>(number - 1)];
  if (entry < 1) return -1;
  return 2 * (static_cast<int32_t>(entry) - 1);
}

// Width and height of the record at recordPos; 0 and 0 if it lies outside
// the sheet.
int16_t RecordWidth(const WordArray& sheet, int32_t recordPos);
int16_t RecordHeight(const WordArray& sheet, int32_t recordPos);

}  // namespace platform
