#include "platform/text_file.h"

#include <utility>

#include "host/host.h"

namespace platform {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr uint8_t kDosEndOfFile = 0x1A;  // Ctrl-Z: DOS text ends here

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == kCr || c == kLf; }

}  // namespace

TextFile TextFile::OpenData(const std::string& fileName) {
  auto bytes = host::ReadDataFile(fileName);
  if (!bytes) host::Fatal(fileName, "File not found");
  return TextFile(fileName, std::move(*bytes));
}

TextFile::TextFile(std::string fileName, std::vector<uint8_t> bytes)
    : fileName_(std::move(fileName)), bytes_(std::move(bytes)) {
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (bytes_[i] == kDosEndOfFile) {
      bytes_.resize(i);
      break;
    }
  }
}

int16_t TextFile::ReadNumber() {
  // Blanks and line ends before a number are skipped.
  while (pos_ < bytes_.size() && (IsBlank(bytes_[pos_]) || IsLineEnd(bytes_[pos_]))) ++pos_;
  if (pos_ >= bytes_.size()) host::Fatal(fileName_, "Input past end of file");

  const size_t start = pos_;
  while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != ',' &&
         !IsLineEnd(bytes_[pos_]))
    ++pos_;

  // The number is its sign and leading digits; an item without digits is 0
  // and a value beyond 16 bits keeps to the nearest end of the range.
  size_t i = start;
  bool negative = false;
  if (i < pos_ && (bytes_[i] == '-' || bytes_[i] == '+')) negative = bytes_[i++] == '-';
  int32_t value = 0;
  for (; i < pos_ && bytes_[i] >= '0' && bytes_[i] <= '9'; ++i) {
    value = value * 10 + (bytes_[i] - '0');
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;

  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  EndItem();
  return static_cast<int16_t>(value);
}

std::string TextFile::ReadItem() {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  if (pos_ >= bytes_.size()) host::Fatal(fileName_, "Input past end of file");

  std::string item;
  if (bytes_[pos_] == '"') {
    // A quoted item runs to the next quotation mark; what follows it up to
    // the end of the item is dropped.
    ++pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '"') item += static_cast<char>(bytes_[pos_++]);
    if (pos_ < bytes_.size()) ++pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) ++pos_;
  } else {
    // Blanks inside and at the end belong to the item.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_]))
      item += static_cast<char>(bytes_[pos_++]);
  }
  EndItem();
  return item;
}

void TextFile::EndItem() {
  if (pos_ >= bytes_.size()) return;
  if (bytes_[pos_] == ',') {
    ++pos_;
  } else if (bytes_[pos_] == kCr) {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
  } else if (bytes_[pos_] == kLf) {
    ++pos_;
  }
}

}  // namespace platform
