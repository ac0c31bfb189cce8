/*
 * Parses and checks the text of maps and highscore lists, and stops at the first mistake by
 * throwing through Fail with the file and, where known, the line. ParseMapFile settles the count
 * and range of the codes and records their lines. CheckMapTiles then uses those to test the codes
 * against a sheet's size, which the map alone cannot tell. ParseHighscoreList stands apart and
 * fills a table that its caller encodes.
 */
#include "game_files.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "asset_error.h"
#include "number_words.h"

namespace assets {

std::vector<int16_t> ParseMapFile(const std::string& text, const std::string& fileName,
                                  std::vector<int>* lines) {
  std::vector<int16_t> codes;
  // Cleared first and then filled in step with codes, so that entry k of both belongs to the same
  // tile.
  if (lines != nullptr) lines->clear();
  int lastLine = 1;
  for (const NumberWord& word : SplitNumberWords(text, false, &lastLine)) {
    int value = 0;
    const char* first = word.text.data();
    const char* last = first + word.text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars stops at the first character it cannot use, so the ptr test is what refuses
    // "12x". A number too big for int shows in ec, and one such as 40000 fails the 16-bit range.
    if (ec != std::errc() || ptr != last || value < -32768 || value > 32767)
      Fail(fileName, word.line, "'" + word.text + "' is not a tile code -32768..32767");
    // Tested before the push, so the message names the line of the first code too many.
    if (codes.size() == kMapCodes) Fail(fileName, word.line, "more than 306 tile codes");
    codes.push_back(static_cast<int16_t>(value));
    if (lines != nullptr) lines->push_back(word.line);
  }
  if (codes.size() != kMapCodes)
    Fail(fileName, lastLine,
         "holds " + std::to_string(codes.size()) + " tile codes, a map needs 306 (17 rows of 18)");
  return codes;
}

void CheckMapTiles(const std::vector<int16_t>& codes, int sheetCount, const std::string& fileName,
                   const std::string& sheetName, const std::vector<int>* lines) {
  for (size_t k = 0; k < codes.size(); ++k) {
    // The low byte of a negative code counts as well: -1 gives 255, while 256 gives 0 and is
    // always refused.
    const int sprite = codes[k] & 0xFF;
    // Without a line list this stays 0, and Fail then leaves the line out of its message.
    const int line = lines != nullptr && k < lines->size() ? (*lines)[k] : 0;
    if (sprite < 1 || sprite > sheetCount)
      Fail(fileName, line,
           "row " + std::to_string(k / 18) + " column " + std::to_string(k % 18) + ": code " +
               std::to_string(codes[k]) + " draws sprite " + std::to_string(sprite) + ", " +
               sheetName + " holds 1.." + std::to_string(sheetCount));
  }
}

screens::HighscoreTable ParseHighscoreList(const std::string& text, const std::string& fileName) {
  screens::HighscoreTable table;
  size_t rows = 0;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    const size_t first = line.find_first_not_of(" \t");
    // Blank lines and comments are skipped but still counted, so lineNo matches the file.
    if (first == std::string::npos || line[first] == '#') continue;
    size_t end = line.find_first_of(" \t", first);
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(first, end - first);
    int score = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), score);
    if (ec != std::errc() || ptr != word.data() + word.size() || score < -32768 || score > 32767)
      Fail(fileName, lineNo, "score '" + word + "' is not a number -32768..32767");
    const size_t nameStart = line.find_first_not_of(" \t", end);
    // A row may hold a score alone, which gives an empty name. Blanks inside a name stay and those
    // at its end are dropped. A tab at the end is not dropped, and the character check refuses it.
    std::string name = nameStart == std::string::npos ? "" : line.substr(nameStart);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // What the name entry could have produced, and what reads back unchanged.
    if (name.size() > 10) Fail(fileName, lineNo, "name longer than 10 characters");
    for (const char ch : name)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 127 || ch == ',')
        Fail(fileName, lineNo, std::string("name holds the character '") + ch + "'");
    if (!name.empty() && name[0] == '"')
      Fail(fileName, lineNo, "name begins with a quotation mark");
    // Keeps the store below inside the table when a fifth row turns up.
    if (rows == table.size()) Fail(fileName, lineNo, "more than 4 rows");
    // Equal scores may follow each other: 500, 500, 300 passes and 300, 500 does not.
    if (rows > 0 && score > table[rows - 1].score)
      Fail(fileName, lineNo, "scores must go from the best down");
    table[rows++] = screens::HighscoreEntry{name, static_cast<int16_t>(score)};
  }
  // Too few rows is a fault of the whole file, so no line is named.
  if (rows != table.size())
    Fail(fileName, 0, "holds " + std::to_string(rows) + " rows, the table needs 4");
  return table;
}

}  // namespace assets
