// What an installation holds, relative to its prefix, and small helpers for
// the tests that install.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace install_test {

namespace fs = std::filesystem;

inline std::set<std::string> ExpectedFiles() {
  std::set<std::string> files = {
      "bin/grimblewheel",
      "share/applications/" GRIMBLE_APP_ID ".desktop",
      "share/metainfo/" GRIMBLE_APP_ID ".metainfo.xml",
      "share/man/man6/grimblewheel.6.gz",
      "share/doc/grimblewheel/copyright",
      "share/doc/grimblewheel/changelog.Debian.gz",
      "share/doc/grimblewheel/README.md",
      "share/doc/grimblewheel/LICENSE",
  };
  // The README's links and pictures: all of docs/.
  const fs::path docs = fs::path(GRIMBLE_SOURCE_DIR) / "docs";
  for (const auto& entry : fs::recursive_directory_iterator(docs))
    if (entry.is_regular_file())
      files.insert("share/doc/grimblewheel/docs/" + fs::relative(entry.path(), docs).string());
  for (const char* data : {"font.fnt", "grimble.put", "grimble2.put", "highscor.Put", "grimble.gfx",
                           "mainmenu.pal", "map.pal", "city.map", "remulac.map", "HIGHSCOR.dat"})
    files.insert(std::string("share/games/grimblewheel/") + data);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string s = std::to_string(size);
    files.insert("share/icons/hicolor/" + s + "x" + s + "/apps/grimblewheel.png");
  }
  return files;
}

// Every regular file under `root`, relative to it.
inline std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

// Runs a shell command; its exit status, or -1.
inline int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline bool HasTool(const std::string& name) {
  return Shell("command -v " + name + " > /dev/null 2>&1") == 0;
}

}  // namespace install_test
