#include "host/machine/replace_file.h"

#include <cctype>
#include <chrono>
#include <string_view>

#include "host/system/system.h"

namespace fs = std::filesystem;

namespace host::machine {
namespace {

// Six random characters after this: no name a person would give a copy.
constexpr std::string_view kTemporaryInfix = ".grimblewheel-new-";
// A write takes well under a second; a temporary file this old is no other
// program's write in progress.
constexpr auto kLeftoverAge = std::chrono::minutes(10);

// Whether `file` is one of the temporary files of a replacement of `name`.
bool IsTemporaryName(std::string_view file, std::string_view name) {
  const size_t stem = name.size() + kTemporaryInfix.size();
  if (file.size() != stem + 6 || file.substr(0, name.size()) != name ||
      file.substr(name.size(), kTemporaryInfix.size()) != kTemporaryInfix)
    return false;
  for (char c : file.substr(stem))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Temporary files of earlier writes that were cut off (the program killed
// mid-write) are removed before the next one: only the program's own, and
// only those too old to be another program's write in progress.
void RemoveLeftovers(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!IsTemporaryName(entry.path().filename().string(), name)) continue;
    std::error_code timeEc;
    const auto written = entry.last_write_time(timeEc);
    if (!timeEc && entry.is_regular_file(timeEc) && now - written > kLeftoverAge)
      stale.push_back(entry.path());
  }
  for (const auto& path : stale) fs::remove(path, ec);
}

}  // namespace

Replaced ReplaceFile(const fs::path& target, const std::vector<uint8_t>& bytes) {
  Replaced result;
  result.file = target;
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path real = fs::canonical(target, ec);
    if (ec) return {Replaced::Failed::kLink, ec.message(), target};
    result.file = real;
  }
  const fs::path folder = result.file.parent_path();
  const std::string name = result.file.filename().string();
  RemoveLeftovers(folder.empty() ? fs::path(".") : folder, name);
  fs::path temporary;
  bool created = false;
  result.why = system::WriteNewFile(folder / (name + std::string(kTemporaryInfix)), bytes,
                                    temporary, created);
  if (!created) {
    result.failed = Replaced::Failed::kNewFile;
  } else if (!result.why.empty()) {
    result.failed = Replaced::Failed::kWrite;
  } else if (result.why = system::MoveIntoPlace(temporary, result.file); !result.why.empty()) {
    result.failed = Replaced::Failed::kMove;
  }
  return result;
}

}  // namespace host::machine
