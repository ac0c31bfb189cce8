// Reading the game's text files item by item, the way its file input does:
// numbers separated by commas, blanks or line ends, and string items that
// run to the next comma or line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TextFile {
 public:
  // Reads the data file; a missing file stops the program ("File not found").
  static TextFile OpenData(const std::string& fileName);
  TextFile(std::string fileName, std::vector<uint8_t> bytes);

  // The next number; past the end the program stops ("Input past end of file").
  int16_t ReadNumber();
  // The next string item (leading blanks skipped, runs to a comma or CR).
  std::string ReadItem();

 private:
  // Consumes what ends an item: a comma, or a line end (CR LF, CR or LF).
  void EndItem();

  std::string fileName_;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace platform
