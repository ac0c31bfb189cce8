// Where things are on Windows: the program's file, %APPDATA%\Grimblewheel
// for the saves and the settings, the user's Pictures folder; and the local
// time.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/system/system.h"

namespace host::system {
namespace {

namespace fs = std::filesystem;

// Yields an empty path on failure, which GameFolder tests for. The shell allocates the string, so
// it is copied into folder before being freed, and the free runs on failure too.
fs::path KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// Without a roaming folder the result is a relative path, resolved against the current directory.
fs::path GameFolder() {
  const fs::path roaming = KnownFolder(FOLDERID_RoamingAppData);
  return roaming.empty() ? fs::path(L"Grimblewheel") : roaming / L"Grimblewheel";
}

}  // namespace

fs::path ProgramFile() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A cut-off name returns the full buffer size, so only a smaller n is a whole path; otherwise
    // 260 characters grow to 520 and so on.
    if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

fs::path UserSavesFolder() { return GameFolder(); }
fs::path UserSettingsFolder() { return GameFolder(); }
fs::path UserPicturesFolder() { return KnownFolder(FOLDERID_Pictures); }

std::tm LocalTime(std::time_t t, long& utcOffsetSeconds) {
  std::tm local{};
  localtime_s(&local, &t);
  std::tm utc{};
  gmtime_s(&utc, &t);
  // The local clock's lead over UTC, from the two readings of one moment.
  const auto days = [](const std::tm& d) {
    // Years start in March here, putting the leap day last: January 2024 counts as 2023.
    const int y = d.tm_year + 1900 - (d.tm_mon < 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March: that day gives 0, 1 January gives 306.
    const int doy = (153 * (d.tm_mon + (d.tm_mon > 1 ? -2 : 10)) + 2) / 5 + d.tm_mday - 1;
    return era * int64_t{146097} + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  const auto seconds = [&](const std::tm& d) {
    return days(d) * 86400 + d.tm_hour * 3600 + d.tm_min * 60 + d.tm_sec;
  };
  // The day count's starting point cancels out. Local 01:00 on 1 January against 23:00 UTC the day
  // before gives 86400 + 3600 - 82800 = 7200.
  utcOffsetSeconds = static_cast<long>(seconds(local) - seconds(utc));
  return local;
}

QuietStandardError::QuietStandardError() {
  // Text already buffered must leave before the descriptor is switched.
  std::fflush(stderr);
  saved_ = _dup(_fileno(stderr));
  const int null = _open("NUL", _O_WRONLY);
  if (saved_ >= 0 && null >= 0) _dup2(null, _fileno(stderr));
  if (null >= 0) _close(null);
}

QuietStandardError::~QuietStandardError() {
  // Flushed while still redirected, so buffered text doesn't surface after the restore.
  std::fflush(stderr);
  if (saved_ < 0) return;
  _dup2(saved_, _fileno(stderr));
  _close(saved_);
}

}  // namespace host::system
