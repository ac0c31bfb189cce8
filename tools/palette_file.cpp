/*
 * Converts palettes between text, 1024-byte binary and one array of 768 components. LoadAnyPalette
 * chooses the reader by what the bytes look like, not by the file's name. Text values above 63 are
 * refused with their line, while binary ones are masked down to 6 bits.
 */
#include "palette_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "asset_error.h"
#include "host/host.h"
#include "number_words.h"

namespace assets {

Palette ParseTextPalette(const std::string& text, const std::string& fileName) {
  Palette palette{};
  size_t count = 0;
  int lastLine = 1;
  for (const NumberWord& word : SplitNumberWords(text, true, &lastLine)) {
    // The position of the first character that is no digit; 0 means the word starts wrongly, so
    // "-5" is refused at its sign.
    const size_t digits = word.text.find_first_not_of("0123456789");
    if (digits == 0)
      Fail(fileName, word.line, std::string("unexpected character '") + word.text[0] + "'");
    if (digits != std::string::npos)
      Fail(fileName, word.line,
           std::string("unexpected character '") + word.text[digits] + "' after a number");
    int value = 0;
    // The cap of 1000 keeps a long row of digits from overflowing int, and a capped value still
    // fails the limit of 63.
    for (const char d : word.text) value = std::min(value * 10 + (d - '0'), 1000);
    if (value > 63) Fail(fileName, word.line, "component " + std::to_string(value) + " above 63");
    // Tested before the store, so a 769th number is reported instead of written past the array.
    if (count == palette.size()) Fail(fileName, word.line, "more than 768 numbers");
    palette[count++] = static_cast<uint8_t>(value);
  }
  if (count != palette.size())
    Fail(fileName, lastLine, "holds " + std::to_string(count) + " numbers, a palette needs 768");
  return palette;
}

std::string EncodeTextPalette(const Palette& palette) {
  std::string text;
  for (size_t i = 0; i < palette.size(); i += 3)
    text += std::to_string(palette[i]) + "," + std::to_string(palette[i + 1]) + "," +
            std::to_string(palette[i + 2]) + "\r\n";
  return text;
}

std::vector<uint8_t> EncodeBinaryPalette(const Palette& palette) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < palette.size(); i += 3) {
    // The fourth byte of 0 is the mark by which IsBinaryPalette knows the format again.
    bytes.insert(bytes.end(), {palette[i], palette[i + 1], palette[i + 2], 0});
  }
  return bytes;
}

bool IsBinaryPalette(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 1024) return false;
  // Text palettes never hold a zero byte; every fourth byte of a binary one is.
  for (size_t i = 3; i < bytes.size(); i += 4)
    if (bytes[i] != 0) return false;
  return true;
}

Palette DecodeBinaryPalette(const std::vector<uint8_t>& bytes) {
  Palette palette{};
  // Only the low 6 bits count: a stored 64 becomes 0 and 65 becomes 1.
  for (size_t i = 0; i < 256; ++i)
    for (size_t c = 0; c < 3; ++c) palette[i * 3 + c] = bytes[i * 4 + c] & 63;
  return palette;
}

Palette DefaultPalette() {
  Palette palette{};
  std::copy_n(host::DefaultPalette(), palette.size(), palette.begin());
  return palette;
}

Palette LoadAnyPalette(const std::string& nameOrPath) {
  // The word wins over a file of the same name; such a file needs a path like "./default".
  if (nameOrPath == "default") return DefaultPalette();
  const std::vector<uint8_t> bytes = ReadBinaryFile(nameOrPath);
  if (IsBinaryPalette(bytes)) return DecodeBinaryPalette(bytes);
  return ParseTextPalette(std::string(bytes.begin(), bytes.end()), nameOrPath);
}

}  // namespace assets
