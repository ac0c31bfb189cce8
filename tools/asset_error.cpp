/*
 * Reads and writes whole files and reports a path that cannot be opened by throwing an AssetError
 * through Fail. The reader and the writer use binary mode, so bytes pass unchanged and CR LF
 * reaches SplitLines intact. ReadBinaryFile goes through ReadTextFile and so fails with the same
 * message.
 */
#include "asset_error.h"

#include <fstream>
#include <iterator>

namespace assets {

void Fail(const std::string& file, int line, const std::string& message) {
  // Appended piece by piece: GCC 12 warns falsely about "x" + std::string.
  std::string where = file;
  if (line > 0) {
    where += ':';
    where += std::to_string(line);
  }
  where += ": ";
  where += message;
  throw AssetError(where);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, 0, "cannot open");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBinaryFile(const std::string& path) {
  const std::string text = ReadTextFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail(path, 0, "cannot create");
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(path, 0, "write failed");
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\n\r\nb\n" gives "a", "" and "b": blank lines stay, so index + 1 is the line number, but a
  // final newline adds no empty line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace assets
