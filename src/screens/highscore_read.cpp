// Reading "HIGHSCOR.dat" item by item: four names, then four scores.
#include <utility>

#include "host/host.h"
#include "platform/text_file.h"
#include "screens/highscore_file.h"

namespace screens {

HighscoreTable DecodeHighscoreFile(std::vector<uint8_t> bytes) {
  platform::TextFile file(kHighscoreFile, std::move(bytes));
  HighscoreTable table;
  for (HighscoreEntry& row : table) row.name = file.ReadItem();
  for (HighscoreEntry& row : table) row.score = file.ReadNumber();
  return table;
}

HighscoreTable ReadHighscoreFile() {
  auto bytes = host::ReadSavedFile(kHighscoreFile);
  if (!bytes) host::Fatal(kHighscoreFile, "File not found");
  return DecodeHighscoreFile(std::move(*bytes));
}

}  // namespace screens
