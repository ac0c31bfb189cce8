// Checks and encoders for the game's small text files: maps and highscores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/highscore_file.h"

namespace assets {

constexpr int kMapCodes = 17 * 18;

// The tile codes of a map file, checked as the game will read them; lines,
// if given, receives the line of each code for later messages.
std::vector<int16_t> ParseMapFile(const std::string& text, const std::string& fileName,
                                  std::vector<int>* lines = nullptr);

// Every code's sprite (its low 8 bits) must be one of the sheet's 1..count.
void CheckMapTiles(const std::vector<int16_t>& codes, int sheetCount, const std::string& fileName,
                   const std::string& sheetName, const std::vector<int>* lines = nullptr);

// Four rows "SCORE NAME", best first; the name is the rest of the line.
screens::HighscoreTable ParseHighscoreList(const std::string& text, const std::string& fileName);

}  // namespace assets
