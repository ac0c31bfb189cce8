/*
 * Hands the application icon to SDL, doing nothing when reading it fails.
 */
#include "host/sdl/icon.h"

#include <SDL.h>

#include "host/desktop/icon_file.h"

namespace host {

void SetWindowIcon(SDL_Window* window) {
  desktop::IconPixels icon;
  if (!desktop::ReadAppIcon(icon)) return;
  // The surface borrows the pixels of `icon`, which must outlive it.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
  SDL_FreeSurface(surface);
}

}  // namespace host
