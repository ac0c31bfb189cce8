// Where SDL draws without X11, a window closed from outside sends SDL's
// own close event.
#include "host/sdl/window_gone.h"

namespace host::sdl {

void WatchForGoneWindow(SDL_Window*) {}
bool WindowGone() { return false; }

}  // namespace host::sdl
