/*
 * Swaps in an Xlib error handler that turns a bad-window or bad-drawable error on the watched
 * window into a flag for WindowGone, and passes other errors to the handler before it.
 */
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string_view>

#include "host/sdl/window_gone.h"

namespace host::sdl {
namespace {

XErrorHandler previous = nullptr;
XID watched = 0;
bool gone = false;

int OnError(Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == watched) {
    gone = true;
    return 0;
  }
  return previous ? previous(display, error) : 0;
}

}  // namespace

void WatchForGoneWindow(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // Stored before the handler goes in, because OnError compares against it.
  watched = info.info.x11.window;
  previous = XSetErrorHandler(OnError);
}

bool WindowGone() { return gone; }

}  // namespace host::sdl
