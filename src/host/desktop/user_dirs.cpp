/*
 * Works out two folders from the environment, which is read afresh on each call. A folder named by
 * a variable counts only if it begins with a slash; otherwise the answer falls back to a path
 * under the home folder, with user-dirs.dirs tried first for the pictures.
 */
#include "host/desktop/user_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace host::user_dirs {
namespace {

namespace fs = std::filesystem;

fs::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path(".");
}

// An absolute path from the environment, else the default under home.
fs::path BaseFrom(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  return Home() / underHome;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the file xdg-user-dirs writes.
fs::path PicturesFromUserDirsFile() {
  std::ifstream in(BaseFrom("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    // The prefix test comes first, so back() is not reached on an empty line.
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // With HOME=/home/u, "$HOME/Pictures" loses its first five characters and becomes
    // "/home/u/Pictures".
    if (value.compare(0, 5, "$HOME") == 0) return Home().string() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

}  // namespace

fs::path ConfigDirectory() { return BaseFrom("XDG_CONFIG_HOME", ".config") / "grimblewheel"; }

fs::path PicturesDirectory() {
  if (const char* value = std::getenv("XDG_PICTURES_DIR"); value && *value == '/') return value;
  if (fs::path named = PicturesFromUserDirsFile(); !named.empty()) return named;
  return Home() / "Pictures";
}

}  // namespace host::user_dirs
