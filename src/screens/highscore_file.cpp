#include "screens/highscore_file.h"

#include <cstdlib>
#include <string>

#include "host/host.h"
#include "screens/screens.h"

namespace screens {
namespace {

// The row that WriteHighscoreFileWithNewRow is inserting, for the merge the
// host runs while it holds the file's lock.
HighscoreTable pendingTableRead;
HighscoreEntry pendingRow;

std::vector<uint8_t> InsertPendingRow(std::optional<std::vector<uint8_t>> onDisk) {
  const HighscoreTable now = onDisk ? DecodeHighscoreFile(std::move(*onDisk)) : pendingTableRead;
  if (pendingRow.score <= pendingTableRead[3].score) return EncodeHighscoreFile(now);
  return EncodeHighscoreFile(InsertHighscore(now, pendingRow.name, pendingRow.score));
}

}  // namespace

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

void WriteHighscoreFileWithNewRow(const HighscoreTable& tableRead, const std::string& name,
                                  int16_t score) {
  pendingTableRead = tableRead;
  pendingRow = {name, score};
  const std::string error = host::UpdateSavedFile(kHighscoreFile, InsertPendingRow);
  if (!error.empty()) host::Fatal(kHighscoreFile, error);
}

}  // namespace screens
