// Reading the numbers of the game's text files (maps, text palettes) the way
// its file input does: separated by commas, blanks or line ends, which may
// run over several lines. The highscore file reads its items by stricter
// rules of its own (screens/highscore_read.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The number in an item's characters: its sign and leading digits. An item
// without digits is 0 and a value beyond 16 bits keeps to the nearest end of
// the range.
int16_t NumberOf(const uint8_t* begin, const uint8_t* end);

class TextFile {
 public:
  // Reads the data file; a missing file stops the program ("File not found").
  static TextFile OpenData(const std::string& fileName);
  TextFile(std::string fileName, std::vector<uint8_t> bytes);

  // The next number; past the end the program stops ("Input past end of file").
  int16_t ReadNumber();

 private:
  // Consumes what ends an item: a comma, or a line end (CR LF, CR or LF).
  void EndItem();

  std::string fileName_;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace platform
