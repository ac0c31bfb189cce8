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

inline constexpr const char* kHighscoreFile = "HIGHSCOR.dat";

// The file's exact bytes: four name lines, then four score lines (blank or
// minus sign, digits, blank), each line ended by CR LF.
std::vector<uint8_t> EncodeHighscoreFile(const HighscoreTable& table);
// Reads the eight items of the file's bytes; a short file stops the program.
HighscoreTable DecodeHighscoreFile(std::vector<uint8_t> bytes);

HighscoreTable ReadHighscoreFile();
void WriteHighscoreFile(const HighscoreTable& table);

// Writes the table with the row (name, score) inserted, as WriteHighscoreFile
// writes it, but into the table on disk at the moment of writing: another
// game running at the same time may have saved its score since `tableRead`
// was read, and both are kept. A score that did not beat row 4 of
// `tableRead` adds no row.
void WriteHighscoreFileWithNewRow(const HighscoreTable& tableRead, const std::string& name,
                                  int16_t score);

}  // namespace screens
