// The files the game reads and writes, by name: a recording may name no
// other, and each kind of file has a size no good one comes near.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace host::tape {

// One of the game's own data files (a plain name, whatever its case).
bool IsDataFileName(std::string_view name);
// The file the game saves its table in.
bool IsSavedFileName(std::string_view name);
// The most bytes a file of that name is read with.
uint64_t FileSizeLimit(std::string_view name);

// A name from outside made fit to show on one line: control bytes and
// bytes beyond ASCII escaped, and cut off after `limit` characters.
std::string Shown(std::string_view text, size_t limit = 64);
// A path from outside shown so, with the separators the system writes
// (Windows' backslash is no escape there).
std::string ShownPath(const std::filesystem::path& path);

}  // namespace host::tape
