// Grimblewheel on Windows: the SDL2 window and libpng as on the desktop,
// started the Windows way: no console of its own, but the one it was
// started from for --headless, --version and --help; the command line read
// in UTF-16.
#include <string>
#include <vector>

#include "host/desktop/png_file.h"
#include "host/sdl/window.h"
#include "host/start/run.h"
#include "host/windows/console.h"
#include "shell/main_loop.h"

int main() {
  host::windows::UseParentConsole();
  host::windows::KeepLineEnds();
  std::vector<std::string> words = host::windows::Utf8Arguments();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return host::Run(
      static_cast<int>(words.size()), argv.data(), shell::Program,
      {.makeRealTime = host::sdl::MakeDesktopWindow, .writePng = host::desktop::WriteScreenPng});
}
