// The operating system's few services the machine needs, one small
// interface with one implementation per system: posix/ (Linux, the page)
// and windows/. Paths are std::filesystem paths; texts are UTF-8.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host::system {

// A path from the machine's UTF-8 text (the command line, the settings),
// and back. On Windows the standard library would read and write such text
// in the C library's encoding instead.
std::filesystem::path PathOf(std::string_view utf8);
std::string TextOf(const std::filesystem::path& path);

// A file opened for reading that never blocks on a pipe or a device, so
// that its kind is known before anything is read from it.
class InputFile {
 public:
  enum class Kind { kRegular, kFolder, kOther };

  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Open, or `error()` says why not (and `missing()` if it is not there).
  bool open() const { return error_.empty(); }
  bool missing() const { return missing_; }
  const std::string& error() const { return error_; }
  // What is open and its size; false with `error()` set on failure.
  bool Inspect(Kind& kind, uint64_t& size);
  // Up to `n` bytes into `buffer`: the count, 0 at the end, -1 with
  // `error()` set on failure.
  long Read(void* buffer, size_t n);

 private:
  intptr_t handle_ = -1;
  bool missing_ = false;
  std::string error_;
};

// Holds an exclusive lock of a folder while it lives, so that programs
// sharing the folder take turns at rewriting its files. Where the file
// system cannot lock, nothing is held and the writes still replace files in
// one step.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  intptr_t handle_ = -1;
};

// Writes `bytes` to a new file named `stem` followed by six random letters
// and digits, flushed to the disk; `written` gets its path. Empty on
// success, else the system's words (nothing is left behind then).
std::string WriteNewFile(const std::filesystem::path& stem, const std::vector<uint8_t>& bytes,
                         std::filesystem::path& written, bool& created);
// Puts `from` in the place of `to` in one step, durably: a reader sees the
// old file or the new one, whole. Empty on success, else the system's words
// (and `from` is removed).
std::string MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether this program may make files in `dir`.
bool FolderWritable(const std::filesystem::path& dir);

// The running program's own file; empty if the system cannot say.
std::filesystem::path ProgramFile();
// The game's folders in the user's own: the saved files, the settings file,
// and the user's pictures folder.
std::filesystem::path UserSavesFolder();
std::filesystem::path UserSettingsFolder();
std::filesystem::path UserPicturesFolder();

// The local time at `t` and how far the local clock is ahead of UTC.
std::tm LocalTime(std::time_t t, long& utcOffsetSeconds);

// Keeps what libraries print to the standard error off it while it lives.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace host::system
