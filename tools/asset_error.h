// The one kind of failure of the asset tool: a message that names the file
// (and the line, where there is one) so a person can go and fix it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "FILE:LINE: MESSAGE", or "FILE: MESSAGE" when line is 0.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& message);

std::string ReadTextFile(const std::string& path);
std::vector<uint8_t> ReadBinaryFile(const std::string& path);
void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The lines of a text, without their CR LF or LF endings.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace assets
