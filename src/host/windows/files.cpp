// Files on Windows, through the wide-character API: read without blocking
// on a pipe, folders locked, new files flushed and put in place in one step.
#include <windows.h>

#include <cstdint>
#include <string>

#include "host/system/system.h"
#include "host/windows/text.h"

namespace host::system {
namespace {

namespace fs = std::filesystem;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNone = -1;  // INVALID_HANDLE_VALUE's bits

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock file of a folder: it exists only while a program holds or awaits
// its lock, so that the folder keeps no file of ours otherwise.
constexpr wchar_t kLockName[] = L"grimblewheel.lock";

}  // namespace

fs::path PathOf(std::string_view utf8) { return fs::path(windows::Utf16Of(utf8)); }
std::string TextOf(const fs::path& path) { return windows::Utf8Of(path.native()); }

InputFile::InputFile(const fs::path& path) {
  // Backup semantics open a folder as well, so that it can be told apart.
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    error_ = windows::SystemMessage(error);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

InputFile::~InputFile() {
  if (handle_ != kNone) CloseHandle(AsHandle(handle_));
}

bool InputFile::Inspect(Kind& kind, uint64_t& size) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
    kind = Kind::kOther;
    size = 0;
    return true;
  }
  if (!GetFileInformationByHandle(AsHandle(handle_), &info)) {
    error_ = windows::SystemMessage(GetLastError());
    return false;
  }
  kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::kFolder : Kind::kRegular;
  size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return true;
}

long InputFile::Read(void* buffer, size_t n) {
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(n < (1u << 30) ? n : 1u << 30), &got,
                nullptr)) {
    error_ = windows::SystemMessage(GetLastError());
    return -1;
  }
  return static_cast<long>(got);
}

FolderLock::FolderLock(const fs::path& dir) {
  const fs::path file = dir / kLockName;
  // Deleted when its last handle closes; an open in the moment of that
  // delete is refused, and tried again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                 OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      OVERLAPPED whole{};
      if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        handle_ = reinterpret_cast<intptr_t>(h);
      } else {
        CloseHandle(h);
      }
      return;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED) return;
    Sleep(10);
  }
}

FolderLock::~FolderLock() {
  if (handle_ != kNone) CloseHandle(AsHandle(handle_));  // closing releases the lock
}

std::string WriteNewFile(const fs::path& stem, const std::vector<uint8_t>& bytes,
                         fs::path& written, bool& created) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Six letters that differ between programs and between calls.
  uint64_t seed = GetTickCount64() * 6364136223846793005u + GetCurrentProcessId();
  static uint64_t calls = 0;
  seed ^= ++calls * 1442695040888963407u;
  HANDLE h = INVALID_HANDLE_VALUE;
  fs::path path;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      suffix += static_cast<wchar_t>(kLetters[(seed >> 33) % 62]);
    }
    path = stem;
    path += suffix;
    h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) error = GetLastError();
    if (h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
  }
  created = h != INVALID_HANDLE_VALUE;
  if (!created) return windows::SystemMessage(error);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD n = 0;
    const size_t left = bytes.size() - done;
    ok = WriteFile(h, bytes.data() + done, static_cast<DWORD>(left < (1u << 30) ? left : 1u << 30),
                   &n, nullptr) != 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  error = GetLastError();
  if (!CloseHandle(h) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(path.c_str());
    return windows::SystemMessage(error);
  }
  written = path;
  return {};
}

std::string MoveIntoPlace(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  const DWORD error = GetLastError();
  DeleteFileW(from.c_str());
  return windows::SystemMessage(error);
}

bool FolderWritable(const fs::path& dir) {
  // Windows says little of a folder's rights short of trying.
  fs::path written;
  bool created = false;
  if (!WriteNewFile(dir / L".grimblewheel-probe-", {}, written, created).empty())
    return false;
  DeleteFileW(written.c_str());
  return true;
}

}  // namespace host::system
