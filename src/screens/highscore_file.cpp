#include "screens/highscore_file.h"

#include <cstdlib>
#include <string>

namespace screens {

std::vector<uint8_t> EncodeHighscoreFile(const HighscoreTable& table) {
  std::vector<uint8_t> bytes;
  auto line = [&bytes](const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  };
  for (const HighscoreEntry& row : table) line(row.name);
  for (const HighscoreEntry& row : table) {
    const int score = row.score;
    line((score < 0 ? "-" : " ") + std::to_string(std::abs(score)) + " ");
  }
  return bytes;
}

}  // namespace screens
