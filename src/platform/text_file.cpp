/*
 * Turns a data file held in memory into a sequence of 16-bit numbers. OpenData reads the bytes,
 * the constructor cuts them at the first Ctrl-Z, and each ReadNumber call moves pos_ over one
 * item, has NumberOf convert its characters and lets EndItem take the separator. Running out of
 * input stops the program, so callers get no error value to test.
 */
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

int16_t NumberOf(const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping at each digit keeps the next multiplication within 32 bits however long the item
    // is. The limit is 32768, not 32767, so that "-32768" keeps its value; "99999" ends as 32767.
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  return static_cast<int16_t>(value);
}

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

  const int16_t value = NumberOf(bytes_.data() + start, bytes_.data() + pos_);
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  // One separator goes per item, so "5,,7" reads as 5, 0, 7: the second comma ends an empty item.
  EndItem();
  return value;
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
