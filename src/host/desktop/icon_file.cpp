/*
 * Finds the application icon as a PNG file and decodes it into 8-bit RGBA pixels through libpng's
 * simplified API. The icon beside the installed program is tried first, then the build tree's.
 */
#include "host/desktop/icon_file.h"

#include <png.h>

#include <filesystem>
#include <system_error>

#include "host/system/system.h"

namespace fs = std::filesystem;

namespace host::desktop {
namespace {

// PREFIX/bin/grimblewheel finds PREFIX/share/icons/..., wherever the
// installation was moved.
fs::path IconBesideProgram() {
  const fs::path exe = system::ProgramFile();
  // An empty path tells ReadAppIcon to skip this candidate.
  if (exe.empty()) return {};
  return (exe.parent_path() / GRIMBLE_ICON_FROM_PROGRAM).lexically_normal();
}

bool ReadRgbaPng(const fs::path& path, IconPixels& icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, system::TextOf(path).c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  // The size follows from image.format, so the format must be set before this line.
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  return true;
}

}  // namespace

bool ReadAppIcon(IconPixels& icon) {
  std::error_code ec;
  for (const fs::path& path : {IconBesideProgram(), fs::path(GRIMBLE_BUILD_ICON)}) {
    // With ec passed, a file system error counts as "no such file" instead of throwing.
    if (path.empty() || !fs::is_regular_file(path, ec)) continue;
    if (ReadRgbaPng(path, icon)) return true;
  }
  return false;
}

}  // namespace host::desktop
