/*
 * Chooses the folder for screenshots, falling back when the first choice is not usable, and builds
 * a file name from the time that no existing file has.
 */
#include "host/desktop/screenshot.h"

#include <string>

#include "host/desktop/user_dirs.h"
#include "host/machine/machine.h"

namespace host {

namespace fs = std::filesystem;

fs::path ScreenshotFolder() {
  std::error_code ec;
  const fs::path pictures = user_dirs::PicturesDirectory() / "grimblewheel";
  fs::create_directories(pictures, ec);
  // The folder itself is tested because create_directories also returns false when it already
  // exists.
  if (fs::is_directory(pictures, ec)) return pictures;
  const fs::path data = machine::UserDataDirectory();
  fs::create_directories(data, ec);
  return data;
}

fs::path NewScreenshotPath(const fs::path& folder, const std::tm& local) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::error_code ec;
  fs::path path;
  for (int n = 0; n < 1000; ++n) {
    std::string name = std::string("grimblewheel-") + stamp;
    if (n > 0) name += "-" + std::to_string(n);
    path = folder / (name + ".png");
    if (!fs::exists(path, ec)) break;
  }
  return path;
}

}  // namespace host
