// The port's own settings, kept between runs in a plain text file the
// player may edit. The game's own options are never kept here: they start
// as the game defines them on every start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/gamepad_map.h"

namespace host {

struct Settings {
  int scale = 0;  // 0: the largest that fits the desktop, at most 4
  bool fullscreen = false;
  bool squarePixels = false;
  bool pauseWhenMinimised = true;
  bool pauseOnFocusLoss = false;
  int volume = 100;  // per cent of the speaker's level
  pad::Mapping padMapping = pad::DefaultMapping();
  int deadZone = pad::kDefaultDeadZonePercent;
};

// The settings file as read at start, and where a change made by a key in
// the window is kept (nowhere when empty).
struct StoredSettings {
  Settings settings;
  std::filesystem::path file;
};

// $XDG_CONFIG_HOME/grimblewheel/grimblewheel.ini.
std::filesystem::path SettingsPath();

// Reads settings over `settings`. A damaged line leaves its setting as it
// was and adds "LINE: message" to `problems`; the line itself goes to
// `notUnderstood`, as do the lines an earlier rewrite kept.
void ParseSettings(std::string_view text, Settings& settings, std::vector<std::string>& problems,
                   std::vector<std::string>* notUnderstood = nullptr);
// The whole file, with a comment for each setting; the lines the game did
// not understand follow as comments, so that no line of the player's is
// lost.
std::string SettingsText(const Settings& settings,
                         const std::vector<std::string>& notUnderstood = {});

// The file as it stands, read without a word said: what every reading of
// the settings is made of.
struct SettingsFile {
  Settings settings;
  std::vector<std::string> problems;  // "FILE:LINE: message"
  std::vector<std::string> notUnderstood;
  std::string unreadable;  // the file is there but cannot be read: why
};
SettingsFile ReadSettingsFile(const std::filesystem::path& path);

// The stored settings, or the defaults, and where changes are to be kept:
// nowhere when the file is there but cannot be read (said once, here), so
// that it is never replaced by one that has lost the player's settings.
// Each damaged line is reported on standard error as
// "grimblewheel: FILE:LINE: message" and skipped.
StoredSettings LoadStoredSettings(const std::filesystem::path& path);
// Replaces the file in one step under the lock of its folder; returns an
// error text, or empty.
std::string SaveSettings(const std::filesystem::path& path, const Settings& settings,
                         const std::vector<std::string>& notUnderstood = {});
// Reads the file again, makes the change and writes it, all under the lock
// of its folder, so that two games changing settings at once both keep
// their change. `kept` gets what was written. Empty, or the error;
// `unreadable` is set when the file could not be read (and so was left).
std::string UpdateSettings(const std::filesystem::path& path,
                           const std::function<void(Settings&)>& change, Settings& kept,
                           bool& unreadable);

}  // namespace host
