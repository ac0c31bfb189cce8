// Grimblewheel on the desktop: the SDL2 window, libpng for the pictures.
#include "host/desktop/png_file.h"
#include "host/sdl/window.h"
#include "host/start/run.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) {
  return host::Run(
      argc, argv, shell::Program,
      {.makeRealTime = host::sdl::MakeDesktopWindow, .writePng = host::desktop::WriteScreenPng});
}
