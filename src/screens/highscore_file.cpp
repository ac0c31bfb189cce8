#include "screens/highscore_file.h"

#include <cstdlib>
#include <string>

#include "host/host.h"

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
    std::string text(1, score < 0 ? '-' : ' ');
    text += std::to_string(std::abs(score));
    text += ' ';
    line(text);
  }
  return bytes;
}

void WriteHighscoreFile(const HighscoreTable& table) {
  // The host replaces the file in one step, so a failed write keeps the old
  // table whole.
  const std::string error = host::WriteSavedFile(kHighscoreFile, EncodeHighscoreFile(table));
  if (!error.empty()) host::Fatal(kHighscoreFile, error);
}

}  // namespace screens
