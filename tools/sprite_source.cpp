/*
 * Turns sprite source text into numbered sprites and those into the data bytes of a sheet. The
 * parser goes line by line: a legend line changes the character table, a sprite line claims the
 * rows below it and translates them through the table as it stands then. EncodeSheet appends the
 * parsed sprites in the order given and checks the total size.
 */
#include "sprite_source.h"

#include <array>
#include <charconv>
#include <sstream>

#include "asset_error.h"
#include "platform/image_format.h"

namespace assets {
namespace {

// The sheet's record size is computed in signed 16-bit arithmetic.
constexpr int kMaxPixels = 32763;
// The same limit at which BuildIndex stops, so no sprite accepted here lies beyond the reach of
// the index.
constexpr int kMaxRecords = 1000;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// True only if the whole word is a number that fits an int; "12x" and "+5" both fail. A minus sign
// is accepted, so callers check the range themselves.
bool ParseInt(const std::string& word, int& value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool IsBlankOrComment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

std::vector<SpriteSource> ParseSpriteSource(const std::string& text, const std::string& fileName) {
  const std::vector<std::string> lines = SplitLines(text);
  std::array<int, 256> legend;
  // -1 marks a character without a legend, since 0 is a real palette index. The table carries over
  // from one sprite to the next, and a later legend line changes only the rows after it.
  legend.fill(-1);
  std::vector<SpriteSource> sprites;

  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    if (IsBlankOrComment(line)) continue;
    const std::vector<std::string> words = Words(line);

    if (words[0] == "legend") {
      int index = 0;
      if (words.size() != 3 || words[1].size() != 1)
        Fail(fileName, lineNo, "expected 'legend C N' with one character C");
      if (!ParseInt(words[2], index) || index < 0 || index > 255)
        Fail(fileName, lineNo, "palette index '" + words[2] + "' is not a number 0..255");
      // The cast keeps characters above 127 from becoming negative positions where char is signed.
      legend[static_cast<uint8_t>(words[1][0])] = index;
      continue;
    }

    if (words[0] != "sprite")
      Fail(fileName, lineNo, "expected 'legend' or 'sprite', found '" + words[0] + "'");
    SpriteSource sprite;
    sprite.line = lineNo;
    if (words.size() < 4 || !ParseInt(words[1], sprite.number) ||
        !ParseInt(words[2], sprite.width) || !ParseInt(words[3], sprite.height))
      Fail(fileName, lineNo, "expected 'sprite NUMBER WIDTH HEIGHT [name]'");
    // Numbers must run 1, 2, 3 without gaps, so that sprite n is found at position n - 1 of the
    // result and as record n of the sheet.
    const int expected = static_cast<int>(sprites.size()) + 1;
    if (sprite.number != expected)
      Fail(fileName, lineNo,
           "sprite " + words[1] + " out of order: expected sprite " + std::to_string(expected));
    if (sprite.width < 1 || sprite.height < 1 || sprite.width * sprite.height > kMaxPixels)
      Fail(fileName, lineNo,
           "sprite " + words[1] + " has a bad size (width and height 1 and up, at most " +
               std::to_string(kMaxPixels) + " pixels)");
    if (sprites.size() >= kMaxRecords)
      Fail(fileName, lineNo, "more than " + std::to_string(kMaxRecords) + " sprites");
    // Joins the remaining words with single blanks, so wider gaps in the line are not kept.
    for (size_t w = 4; w < words.size(); ++w) sprite.name += (w > 4 ? " " : "") + words[w];

    sprite.pixels.reserve(static_cast<size_t>(sprite.width * sprite.height));
    // The rows are taken as they stand, without the check for blanks and comments: a row may begin
    // with '#', and a comment between rows would be read as pixels.
    for (int row = 0; row < sprite.height; ++row) {
      const size_t at = i + 1 + static_cast<size_t>(row);
      const int rowNo = static_cast<int>(at) + 1;
      if (at >= lines.size())
        Fail(fileName, rowNo,
             "sprite " + words[1] + " ends after " + std::to_string(row) + " of " +
                 std::to_string(sprite.height) + " rows");
      const std::string& pixels = lines[at];
      if (static_cast<int>(pixels.size()) != sprite.width)
        Fail(fileName, rowNo,
             "row of " + std::to_string(pixels.size()) + " characters, sprite " + words[1] +
                 " is " + std::to_string(sprite.width) + " wide");
      for (size_t x = 0; x < pixels.size(); ++x) {
        // Looked up while reading, so the row gets the meaning its characters have at this point
        // of the file.
        const int index = legend[static_cast<uint8_t>(pixels[x])];
        if (index < 0)
          Fail(fileName, rowNo,
               "character '" + std::string(1, pixels[x]) + "' in column " + std::to_string(x + 1) +
                   " has no legend");
        sprite.pixels.push_back(static_cast<uint8_t>(index));
      }
    }
    // Skips the rows just read; the loop's own step passes the sprite line. With that line at i =
    // 4 and 3 rows, i becomes 7 and parsing goes on at 8.
    i += static_cast<size_t>(sprite.height);
    sprites.push_back(std::move(sprite));
  }
  if (sprites.empty()) Fail(fileName, 0, "holds no sprites");
  return sprites;
}

std::vector<SpriteSource> ReadSpriteSourceFile(const std::string& path) {
  return ParseSpriteSource(ReadTextFile(path), path);
}

std::vector<uint8_t> EncodeSheet(const std::vector<SpriteSource>& sprites,
                                 const std::string& fileName) {
  std::vector<uint8_t> data;
  for (const SpriteSource& sprite : sprites)
    platform::AppendSpriteRecord(data, sprite.width, sprite.height, sprite.pixels);
  // Checked after all records are appended, so the message can give the full size.
  if (data.size() > 0xFFFF)
    Fail(
        fileName, 0,
        "sheet of " + std::to_string(data.size()) + " bytes does not fit one memory image (65535)");
  return data;
}

}  // namespace assets
