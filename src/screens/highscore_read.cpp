// Reading "HIGHSCOR.dat" item by item: four names, then four scores. Each
// item is read where it stands, so an empty line is an empty name or a zero
// score, never a reason to read on into the next line.
#include <utility>

#include "host/host.h"
#include "platform/text_file.h"
#include "screens/highscore_file.h"

namespace screens {
namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';

class HighscoreReader {
 public:
  explicit HighscoreReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // The characters up to the next comma or line end; blanks inside and at
  // the end belong to the name.
  std::string ReadName() {
    StartItem();
    std::string name;
    if (bytes_[pos_] == '"') {
      // A quoted item runs to the next quotation mark; what follows it up to
      // the end of the item is dropped.
      ++pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != '"') name += static_cast<char>(bytes_[pos_++]);
      if (pos_ < bytes_.size()) ++pos_;
      while (!AtItemEnd()) ++pos_;
    } else {
      while (!AtItemEnd()) name += static_cast<char>(bytes_[pos_++]);
    }
    EndItem();
    return name;
  }

  // The characters up to the next blank, comma or line end, as a number;
  // blanks after it are skipped.
  int16_t ReadScore() {
    StartItem();
    const size_t start = pos_;
    while (!AtItemEnd() && bytes_[pos_] != ' ') ++pos_;
    const int16_t score = platform::NumberOf(bytes_.data() + start, bytes_.data() + pos_);
    SkipBlanks();
    EndItem();
    return score;
  }

 private:
  void SkipBlanks() {
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  }

  void StartItem() {
    SkipBlanks();
    if (pos_ >= bytes_.size()) host::Fatal(kHighscoreFile, "Input past end of file");
  }

  // A lone LF ends an item too, so that a table saved by an editor that
  // writes LF line ends still reads line by line.
  bool AtItemEnd() const {
    return pos_ >= bytes_.size() || bytes_[pos_] == ',' || bytes_[pos_] == kCr ||
           bytes_[pos_] == kLf;
  }

  // A comma is consumed; a CR with the LF right after it, or a lone LF.
  // Anything else is where the next item starts: a second number on a
  // score line is the next score, read whole.
  void EndItem() {
    if (!AtItemEnd() || pos_ >= bytes_.size()) return;
    if (bytes_[pos_] == kCr && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == kLf) ++pos_;
    ++pos_;
  }

  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

HighscoreTable DecodeHighscoreFile(std::vector<uint8_t> bytes) {
  HighscoreReader file(std::move(bytes));
  HighscoreTable table;
  for (HighscoreEntry& row : table) row.name = file.ReadName();
  for (HighscoreEntry& row : table) row.score = file.ReadScore();
  return table;
}

HighscoreTable ReadHighscoreFile() {
  auto bytes = host::ReadSavedFile(kHighscoreFile);
  if (!bytes) host::Fatal(kHighscoreFile, "File not found");
  return DecodeHighscoreFile(std::move(*bytes));
}

}  // namespace screens
