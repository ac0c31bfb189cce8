/*
 * Start-up helpers that point unconnected output streams at the parent's console, turn off
 * line-end translation and fetch the arguments as UTF-8.
 */
#include "host/windows/console.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "host/windows/text.h"

namespace host::windows {
namespace {

// Whether a standard handle leads somewhere (a console, a file, a pipe).
bool Connected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
  const bool out = Connected(STD_OUTPUT_HANDLE);
  const bool err = Connected(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Only a stream that led nowhere is reopened: with stdout piped and stderr unconnected, just
  // stderr moves.
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

void KeepLineEnds() {
  // The default mode reaches only files opened later; the standard streams are already open and
  // are switched one by one.
  _fmode = _O_BINARY;
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // A failed split leaves words null and gives an empty list; LocalFree accepts null.
  for (int i = 0; words && i < count; ++i) arguments.push_back(Utf8Of(words[i]));
  LocalFree(words);
  return arguments;
}

}  // namespace host::windows
