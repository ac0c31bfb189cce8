/*
 * Checks where screenshots are stored and how their files are named. The folder test builds a
 * small home in a temporary folder, points HOME and the XDG variables at it for one case at a
 * time, and expects ScreenshotFolder to pick and create the right folder. The name test asks for a
 * path several times with one fixed time, creating each file before the next call.
 */
#include "host/desktop/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "game/run.h"

namespace {

namespace fs = std::filesystem;

// Sets (or, with no value, clears) the variables for one case and puts the
// old values back after it.
class Environment {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string because the pointer from getenv may not survive the
    // next setenv. The name is kept as a bare pointer, so it must outlive this object, as a
    // literal does.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    // Undone last to first, so that a variable set twice ends with the value it had before the
    // first Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first, it->second->c_str(), 1);
      } else {
        unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(HostScreenshot, GoesIntoThePicturesFolderTheUserNamedElseTheDataFolder) {
  const fs::path dir = game_test::TempFolder("screenshot_folders");
  // A plain file used as a parent folder: creating anything below it fails even for root, which
  // mode bits would not ensure.
  game_test::WriteText(dir / "a-file", "");
  fs::create_directories(dir / "config");
  game_test::WriteText(dir / "config" / "user-dirs.dirs",
                       "# written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  struct Case {
    const char* what;
    std::optional<std::string> pictures;  // $XDG_PICTURES_DIR
    std::optional<std::string> config;    // $XDG_CONFIG_HOME
    fs::path expected;
    std::optional<std::string> data = std::nullopt;  // $XDG_DATA_HOME, else dir/data
  };
  const Case cases[] = {
      {"the environment's", (dir / "env").string(), std::nullopt, dir / "env" / "grimblewheel"},
      {"user-dirs.dirs", std::nullopt, (dir / "config").string(),
       dir / "home" / "Bilder" / "grimblewheel"},
      {"~/Pictures", std::nullopt, (dir / "none").string(),
       dir / "home" / "Pictures" / "grimblewheel"},
      {"a folder that cannot be made", (dir / "a-file").string(), std::nullopt,
       dir / "data" / "grimblewheel"},
      // A relative path in the environment is ignored: it would name another
      // folder in every folder the game is started from.
      {"a relative pictures folder", "pictures", std::nullopt,
       dir / "home" / "Pictures" / "grimblewheel"},
      {"a relative config folder", std::nullopt, "config",
       dir / "home" / "Pictures" / "grimblewheel"},
      {"a relative data folder", (dir / "a-file").string(), std::nullopt,
       dir / "home" / ".local" / "share" / "grimblewheel", "data"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that its destructor restores the variables before the next case
    // sets its own.
    Environment env;
    env.Set("HOME", (dir / "home").string());
    env.Set("XDG_DATA_HOME", c.data ? *c.data : (dir / "data").string());
    env.Set("XDG_PICTURES_DIR", c.pictures);
    env.Set("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(host::ScreenshotFolder(), c.expected) << c.what;
    // Nothing here made the folder beforehand, so its presence shows that ScreenshotFolder created
    // it.
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
  }
}

TEST(HostScreenshot, NamesFilesByDateAndTimeAndNeverReplacesOne) {
  const fs::path dir = game_test::TempFolder("screenshot_names");
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 20;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  for (const char* expected :
       {"grimblewheel-20261220-090507.png", "grimblewheel-20261220-090507-1.png",
        "grimblewheel-20261220-090507-2.png"}) {
    const fs::path path = host::NewScreenshotPath(dir, t);
    EXPECT_EQ(path, dir / expected);
    // The file has to exist before the next round, or the same time would give the same name again
    // instead of -1 and then -2.
    game_test::WriteText(path, "taken");
  }
}

}  // namespace
