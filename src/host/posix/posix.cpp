// The system's services on POSIX: Linux and the page's Emscripten.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/system/system.h"

namespace host::system {
namespace {

namespace fs = std::filesystem;

std::string Why(int error) { return std::strerror(error); }

// An unset or empty HOME gives the current folder, so the paths built on it are then relative.
fs::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path(".");
}

// An absolute path from the environment, else the default under home.
fs::path BaseFrom(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  return Home() / underHome;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the file xdg-user-dirs writes.
fs::path PicturesFromUserDirsFile() {
  std::ifstream in(BaseFrom("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    // An empty line already fails the compare, so back() is not called on one.
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    // The key is 18 characters long: a line of 33 ending in a quote leaves 33 - 18 - 1 = 14, which
    // is $HOME/Pictures.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) return Home().string() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

// write may take fewer bytes than it is given, so each round goes on from `done`. A signal only
// repeats the call; on any other error errno is left for the caller to read.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

fs::path PathOf(std::string_view utf8) { return fs::path(std::string(utf8)); }
std::string TextOf(const fs::path& path) { return path.string(); }

// Not blocking, so that opening a pipe without a writer returns at once. A failed open leaves a
// negative handle, which the destructor passes over.
InputFile::InputFile(const fs::path& path)
    : handle_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  if (handle_ >= 0) return;
  missing_ = errno == ENOENT;
  error_ = Why(errno);
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool InputFile::Inspect(Kind& kind, uint64_t& size) {
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0) {
    error_ = Why(errno);
    return false;
  }
  kind = S_ISREG(st.st_mode)   ? Kind::kRegular
         : S_ISDIR(st.st_mode) ? Kind::kFolder
                               : Kind::kOther;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Returns 0 at the end of the file and -1 with error_ set on failure; a count below n is no error.
long InputFile::Read(void* buffer, size_t n) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(handle_), buffer, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    error_ = Why(errno);
    return -1;
  }
}

// Locking the folder itself leaves no lock file behind.
FolderLock::FolderLock(const fs::path& dir) : handle_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
  if (handle_ < 0) return;
  // Waits until another holder lets go; a signal that breaks the wait starts it again.
  while (flock(static_cast<int>(handle_), LOCK_EX) != 0 && errno == EINTR) {
  }
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing releases the lock
}

// Writes the bytes under a fresh name that begins with the stem, and gives back that name for a
// later rename. `created` tells a file that could not be made from one that could not be filled;
// in the second case the partial file is removed.
std::string WriteNewFile(const fs::path& stem, const std::vector<uint8_t>& bytes,
                         fs::path& written, bool& created) {
  std::string name = stem.string() + "XXXXXX";
  // mkstemp replaces the six X's inside name's own buffer, so from here on name is the real path.
  const int fd = mkstemp(name.data());
  created = fd >= 0;
  if (!created) return Why(errno);
  // mkstemp makes the file for its owner alone; this lets others read it.
  fchmod(fd, 0644);
  // The data must be on disk before a rename gives it its final name, or a crash could leave that
  // name on an incomplete file.
  const bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  // close may overwrite errno, so the reason of a failed write is kept first.
  const int writeErrno = errno;
  // close stands first in the condition so that it runs even after a failed write.
  if (close(fd) != 0 || !ok) {
    const int why = ok ? errno : writeErrno;
    unlink(name.c_str());
    return Why(why);
  }
  written = name;
  return {};
}

// rename replaces an existing target in one step, so a reader finds either the old file or the new
// one. On failure the source is deleted, and its errno is saved before unlink can change it.
std::string MoveIntoPlace(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int renameErrno = errno;
    unlink(from.c_str());
    return Why(renameErrno);
  }
  // Make the rename itself durable.
  const int dirFd = open(to.parent_path().empty() ? "." : to.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY);
  // The file is already in place, so a folder that cannot be opened or synced does not turn
  // success into an error.
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return {};
}

bool FolderWritable(const fs::path& dir) { return access(dir.c_str(), W_OK) == 0; }

// On Linux this link names the running executable; where it cannot be read the path is empty.
fs::path ProgramFile() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

fs::path UserSavesFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative path is ignored, as the XDG rules say.
  const fs::path base =
      xdg && *xdg == '/' ? fs::path(xdg) : fs::path(home && *home ? home : ".") / ".local/share";
  return base / "grimblewheel";
}

fs::path UserSettingsFolder() { return BaseFrom("XDG_CONFIG_HOME", ".config") / "grimblewheel"; }

// The environment wins over the user-dirs file, and that over the default under home.
fs::path UserPicturesFolder() {
  if (const char* value = std::getenv("XDG_PICTURES_DIR"); value && *value == '/') return value;
  if (fs::path named = PicturesFromUserDirsFile(); !named.empty()) return named;
  return Home() / "Pictures";
}

std::tm LocalTime(std::time_t t, long& utcOffsetSeconds) {
  std::tm local{};
  localtime_r(&t, &local);
  // Seconds east of UTC, with summer time included: 3600 for one hour ahead.
  utcOffsetSeconds = local.tm_gmtoff;
  return local;
}

// ALSA prints a page of its own without a device: the game says in one
// line what came of it.
QuietStandardError::QuietStandardError() {
  // Text buffered so far must go out before the descriptor changes, or it would land in /dev/null.
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Without a saved copy the old stream could not be brought back, so it is then left alone.
  if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
  // What was buffered while quiet is flushed to /dev/null before the real stream returns.
  std::fflush(stderr);
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace host::system
