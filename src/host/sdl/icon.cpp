#include "host/sdl_icon.h"

#include <SDL.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace host {
namespace {

// PREFIX/bin/grimblewheel finds PREFIX/share/icons/..., wherever the
// installation was moved.
fs::path IconBesideProgram() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path() / GRIMBLE_ICON_FROM_PROGRAM).lexically_normal();
}

bool ReadRgbaPng(const fs::path& path, int& width, int& height, std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace

void SetWindowIcon(SDL_Window* window) {
  std::error_code ec;
  for (const fs::path& path : {IconBesideProgram(), fs::path(GRIMBLE_BUILD_ICON)}) {
    if (path.empty() || !fs::is_regular_file(path, ec)) continue;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (!ReadRgbaPng(path, width, height, pixels)) continue;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
    return;
  }
}

}  // namespace host
