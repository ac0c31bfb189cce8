/*
 * Matches file names against fixed lists, picks a read limit by extension and makes names and
 * paths printable. A name is compared whole and without regard to ASCII case, so one with a folder
 * in front matches neither list. No state is kept between calls.
 */
#include "host/tape/file_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/system/system.h"

namespace host::tape {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 9> kDataFiles = {
    "city.map",     "font.fnt",     "grimble.gfx", "grimble.put", "grimble2.put",
    "highscor.put", "mainmenu.pal", "map.pal",     "remulac.map",
};
constexpr std::string_view kSavedFile = "HIGHSCOR.dat";

// The largest real file of each kind is under 64 KiB.
struct Kind {
  std::string_view extension;
  uint64_t limit;
};
constexpr Kind kKinds[] = {
    {".fnt", 1u << 20}, {".gfx", 1u << 20}, {".put", 1u << 20},
    {".pal", 1u << 20}, {".map", 1u << 20}, {".dat", 1u << 20},
};
constexpr uint64_t kOtherLimit = 16u << 20;

}  // namespace

bool IsDataFileName(std::string_view name) {
  for (std::string_view known : kDataFiles)
    if (SameIgnoringCase(name, known)) return true;
  return false;
}

bool IsSavedFileName(std::string_view name) { return SameIgnoringCase(name, kSavedFile); }

uint64_t FileSizeLimit(std::string_view name) {
  for (const Kind& k : kKinds) {
    // The name must be longer than the extension: "city.map" gets 1 MiB, while a bare ".map" falls
    // through to kOtherLimit.
    if (name.size() > k.extension.size() &&
        SameIgnoringCase(name.substr(name.size() - k.extension.size()), k.extension))
      return k.limit;
  }
  return kOtherLimit;
}

// `limit` counts bytes of `text`, not characters written: an escaped byte takes four, so the
// result can reach 4 * limit + 3. A backslash is escaped too, as \x5C, or a real one could pass
// for an escape.
std::string Shown(std::string_view text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == limit) return out + "...";
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Where the separator is a backslash it becomes '/' first, because Shown would escape it, and is
// put back afterwards.
std::string ShownPath(const std::filesystem::path& path) {
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::string text = system::TextOf(path);
  if (kSeparator != '/') std::replace(text.begin(), text.end(), kSeparator, '/');
  std::string shown = Shown(text, 4096);
  if (kSeparator != '/') std::replace(shown.begin(), shown.end(), '/', kSeparator);
  return shown;
}

}  // namespace host::tape
