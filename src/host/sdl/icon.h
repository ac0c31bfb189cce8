// The window's icon: the application icon the installation puts in the
// desktop's icon theme.
#pragma once

struct SDL_Window;

namespace host {

// Sets the icon from the installed PNG, or the build tree's; a window with
// no icon file found keeps the desktop's default.
void SetWindowIcon(SDL_Window* window);

}  // namespace host
