// Data files, found whatever the case of their names, and the saved files
// that the program rewrites, replaced in one step under a lock.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "host/host.h"
#include "host/machine/machine.h"
#include "host/machine/replace_file.h"
#include "host/system/system.h"
#include "host/tape/file_names.h"
#include "host/tape/recorder.h"
#include "host/tape/replayer.h"

namespace fs = std::filesystem;

namespace host {
namespace {

std::string dataDirectory = ".";
std::string saveDirectory;  // empty: decided on first use
// Where the data folder cannot change while the program runs (the page's),
// each data file is read from it once: in the page every call to its file
// system is a call out to the browser, six of them for each file the game
// loads at the start of every game.
bool keepDataFiles = false;
std::map<std::string, std::vector<uint8_t>, std::less<>> keptDataFiles;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The path of `name` in `dir`: the exact name if it exists, else the first
// entry whose name differs only in case.
std::optional<fs::path> FindIn(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::path exact = dir / std::string(name);
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameNameIgnoringCase(entry.path().filename().string(), name) && entry.is_regular_file(ec))
      return entry.path();
  }
  return std::nullopt;
}

// The game's readers take what they use from the start of a file and never
// look further, so a file is read up to a size far above any real one of
// its kind and handed over cut there: memory stays bounded, and a file with
// a long tail the game ignores plays as the game's rules say. The cut falls
// after the last line end before the limit, so that no item of a text file
// is cut in two: the game reads what it would from the whole file, or runs
// out, and the file was too large (Fatal).
std::set<std::string, std::less<>> cutFiles;  // by name in lower case

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

void MarkCut(std::string_view name, bool cut) {
  if (cut) {
    cutFiles.insert(Lower(name));
  } else {
    cutFiles.erase(Lower(name));
  }
}

std::string TooLarge(std::string_view name) {
  return "too large to be the game's file (more than " + std::to_string(tape::FileSizeLimit(name)) +
         " bytes)";
}

// The file `name` found at `path`, up to its kind's limit.
std::optional<std::vector<uint8_t>> ReadWhole(const fs::path& path, std::string_view name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const uint64_t limit = tape::FileSizeLimit(name);
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  std::vector<uint8_t> bytes;
  if (!ec) bytes.reserve(static_cast<size_t>(std::min<uintmax_t>(size, limit)));
  // In blocks, not a character at a time: in the page every refill of the
  // stream's buffer is a call out to the browser's file system.
  char block[16384];
  while (bytes.size() < limit) {
    const auto want =
        static_cast<std::streamsize>(std::min<uint64_t>(sizeof block, limit - bytes.size()));
    if (!in.read(block, want) && in.gcount() == 0) break;
    bytes.insert(bytes.end(), block, block + in.gcount());
  }
  if (in.bad()) return std::nullopt;
  const bool cut = bytes.size() == limit && in.peek() != std::ifstream::traits_type::eof();
  if (cut) {
    const auto lineEnd = std::find_if(bytes.rbegin(), bytes.rend(),
                                      [](uint8_t b) { return b == '\n' || b == '\r'; });
    bytes.resize(static_cast<size_t>(bytes.rend() - lineEnd));
  }
  MarkCut(name, cut);
  return bytes;
}

// A path that comes from outside (the user's folders, the environment)
// shown without its control bytes.
std::string Shown(const fs::path& path) { return tape::ShownPath(path); }

fs::path DataPath() { return system::PathOf(dataDirectory); }

// The directory of saved files: the one set for the run, else beside the
// data when that is writable, otherwise the user's data directory.
const fs::path& SaveDirectory() {
  static fs::path chosen;
  static std::string chosenFor;  // the data directory it was chosen for
  if (!saveDirectory.empty()) {
    chosen = system::PathOf(saveDirectory);
  } else if (chosen.empty() || chosenFor != dataDirectory) {
    chosenFor = dataDirectory;
    chosen = system::FolderWritable(DataPath()) ? DataPath()
                                                : system::PathOf(machine::UserDataDirectory());
  }
  return chosen;
}

// Programs sharing a directory of saved files take turns at rewriting them.
using DirectoryLock = system::FolderLock;

// Replaces `name` in `dir` with `bytes` in one step; the caller holds the
// directory's lock. Returns an error text on failure, empty on success.
std::string ReplaceSavedFile(const fs::path& dir, std::string_view name,
                             const std::vector<uint8_t>& bytes) {
  // Keep the name the file already has on disk, whatever its case.
  const fs::path target = FindIn(dir, name).value_or(dir / std::string(name));
  std::error_code ec;
  if (fs::create_directories(dir, ec); ec)
    return "cannot make the folder " + Shown(dir) + " (" + ec.message() + ")";
  const machine::Replaced replaced = machine::ReplaceFile(target, bytes);
  using Failed = machine::Replaced::Failed;
  switch (replaced.failed) {
    case Failed::kNothing:
      return {};
    case Failed::kLink:
      return "cannot follow the link " + Shown(target) + " (" + replaced.why + ")";
    case Failed::kNewFile:
      return "cannot write a new file in " + Shown(replaced.file.parent_path()) + " (" +
             replaced.why + ")";
    case Failed::kWrite:
      return "cannot write the new " + Shown(replaced.file) + " (" + replaced.why +
             "); the old one is kept";
    case Failed::kMove:
      break;
  }
  return "cannot replace " + Shown(replaced.file) + " (" + replaced.why + ")";
}

std::optional<std::vector<uint8_t>> ReadFromData(std::string_view name) {
  if (const auto kept = keptDataFiles.find(name); kept != keptDataFiles.end()) return kept->second;
  const auto path = FindIn(DataPath(), name);
  if (!path) return std::nullopt;
  auto bytes = ReadWhole(*path, name);
  if (keepDataFiles && bytes) keptDataFiles.emplace(name, *bytes);
  return bytes;
}

// Away from the data, the saved file starts as the shipped one: it is read
// from the data until the game first writes it, so that a run that only
// looks at it leaves no file behind.
std::optional<std::vector<uint8_t>> ReadFromSaves(std::string_view name) {
  if (auto path = FindIn(SaveDirectory(), name)) return ReadWhole(*path, name);
  return ReadFromData(name);
}

// Runs `update` on the file as it is under the lock and writes the result;
// `current` gets what the update saw.
std::string UpdateInSaves(std::string_view name, SavedFileUpdate update,
                          std::optional<std::vector<uint8_t>>& current) {
  const fs::path& dir = SaveDirectory();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const DirectoryLock lock(dir);
  if (auto path = FindIn(dir, name)) {
    current = ReadWhole(*path, name);
  } else {
    current = ReadFromData(name);
  }
  std::vector<uint8_t> updated = update(current);
  MarkCut(name, false);  // the game's own table now
  return ReplaceSavedFile(dir, name, updated);
}

// A replay writes its saves only where it is told to (--saves), never over
// the player's own; a failure there is reported but changes nothing.
void WriteReplaySave(std::string_view name, const std::vector<uint8_t>& bytes) {
  if (saveDirectory.empty()) return;
  std::error_code ec;
  const fs::path dir = system::PathOf(saveDirectory);
  fs::create_directories(dir, ec);
  const DirectoryLock lock(dir);
  if (std::string err = ReplaceSavedFile(dir, name, bytes); !err.empty())
    std::cerr << "grimblewheel: " << name << ": " << err << std::endl;
}

// Why the entry at `path` cannot be a saved file, or empty.
std::string WhyNotAFile(const fs::path& path) {
  system::InputFile in(path);
  if (!in.open()) return in.missing() ? "a link to nothing" : in.error();
  system::InputFile::Kind kind;
  uint64_t size = 0;
  if (!in.Inspect(kind, size)) return in.error();
  if (kind == system::InputFile::Kind::kFolder) return "a folder, not a file";
  if (kind != system::InputFile::Kind::kRegular) return "not a regular file";
  return {};
}

}  // namespace

// A replay checks the data files it reads against the recording, and
// reads the saved files as the recorded run found them.
std::optional<std::vector<uint8_t>> ReadDataFile(std::string_view name) {
  auto bytes = ReadFromData(name);
  if (tape::replayer) tape::replayer->DataRead(name, bytes);
  if (tape::recorder) tape::recorder->DataRead(name, bytes);
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadSavedFile(std::string_view name) {
  if (tape::replayer) return tape::replayer->SavedRead(name);
  auto bytes = ReadFromSaves(name);
  if (tape::recorder) tape::recorder->SavedRead(name, bytes);
  return bytes;
}

std::string WriteSavedFile(std::string_view name, const std::vector<uint8_t>& bytes) {
  if (tape::replayer) {
    WriteReplaySave(name, bytes);
    return tape::replayer->SavedWrite(name);
  }
  const fs::path& dir = SaveDirectory();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const DirectoryLock lock(dir);
  MarkCut(name, false);
  std::string error = ReplaceSavedFile(dir, name, bytes);
  if (tape::recorder) tape::recorder->SavedWrite(name, error);
  return error;
}

// What the update saw on disk is an answer like a read.
std::string UpdateSavedFile(std::string_view name, SavedFileUpdate update) {
  if (tape::replayer) {
    WriteReplaySave(name, update(tape::replayer->SavedRead(name)));
    return tape::replayer->SavedWrite(name);
  }
  std::optional<std::vector<uint8_t>> current;
  std::string error = UpdateInSaves(name, update, current);
  if (tape::recorder) {
    tape::recorder->SavedRead(name, current);
    tape::recorder->SavedWrite(name, error);
  }
  return error;
}

namespace {
std::string fatalMessage;
}

void Fatal(std::string_view file, std::string_view cause) {
  // What the game could not read in a file cut at its limit lay beyond it.
  const std::string message = cutFiles.contains(Lower(file)) ? TooLarge(file) : std::string(cause);
  fs::path where = system::PathOf(file);
  if (tape::IsSavedFileName(file)) {
    where = FindIn(SaveDirectory(), file).value_or(SaveDirectory() / where);
  } else if (tape::IsDataFileName(file)) {
    where = FindIn(DataPath(), file).value_or(DataPath() / where);
  }
  std::error_code ec;
  fatalMessage = Shown(fs::absolute(where, ec).lexically_normal()) + ": " + message;
  if (!machine::FatalMessagesSilenced())
    std::cerr << "grimblewheel: " << file << ": " << message << std::endl;
  throw ProgramEnd{1};
}

namespace machine {

std::string CheckSavedFiles() {
  // Where the saved file is read from: the save folder, else the data.
  for (const fs::path& dir : {SaveDirectory(), DataPath()}) {
    std::error_code ec;
    std::string firstWrong;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (!tape::IsSavedFileName(entry.path().filename().string())) continue;
      const std::string why = WhyNotAFile(entry.path());
      if (why.empty()) return {};
      if (firstWrong.empty()) firstWrong = Shown(entry.path()) + ": " + why;
    }
    if (!firstWrong.empty()) return firstWrong;
  }
  return {};
}

void SetDataDirectory(std::string dir) {
  dataDirectory = std::move(dir);
  keptDataFiles.clear();
}
void KeepDataFiles(bool keep) {
  keepDataFiles = keep;
  keptDataFiles.clear();
}
std::optional<std::vector<uint8_t>> ReadDataFileUnrecorded(std::string_view name,
                                                           std::string& /*error*/) {
  return ReadFromData(name);
}
const std::string& DataDirectory() { return dataDirectory; }
void SetSaveDirectory(std::string dir) { saveDirectory = std::move(dir); }

std::string UserDataDirectory() { return system::TextOf(system::UserSavesFolder()); }

namespace {
bool fatalMessagesSilenced = false;
}
void SilenceFatalMessages(bool silenced) { fatalMessagesSilenced = silenced; }
const std::string& FatalMessage() { return fatalMessage; }
void ClearFatalMessage() { fatalMessage.clear(); }
bool FatalMessagesSilenced() { return fatalMessagesSilenced; }

}  // namespace machine
}  // namespace host
