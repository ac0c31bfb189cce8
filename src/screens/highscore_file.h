// The highscore table and its file "HIGHSCOR.dat".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace screens {

struct HighscoreEntry {
  std::string name;
  int16_t score = 0;
};

using HighscoreTable = std::array<HighscoreEntry, 4>;

// The file's exact bytes: four name lines, then four score lines (blank or
// minus sign, digits, blank), each line ended by CR LF.
std::vector<uint8_t> EncodeHighscoreFile(const HighscoreTable& table);

HighscoreTable ReadHighscoreFile();
void WriteHighscoreFile(const HighscoreTable& table);

}  // namespace screens
