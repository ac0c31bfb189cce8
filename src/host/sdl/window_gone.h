// A window destroyed from outside (another program, `xdotool windowclose`)
// ends the game as a closed one does. On X11 the requests that still name
// it fail, and Xlib's own answer to that ends the program at once with
// status 1; a host that watches hears of it instead.
#pragma once

#include <SDL.h>

namespace host::sdl {

// Watches for requests that name `window` after it is gone.
void WatchForGoneWindow(SDL_Window* window);
// True once one did.
bool WindowGone();

}  // namespace host::sdl
