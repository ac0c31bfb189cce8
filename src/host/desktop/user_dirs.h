// The user's own folders: on Linux as the XDG base directory rules name
// them, on Windows the known folders.
#pragma once

#include <filesystem>

namespace host::user_dirs {

// $XDG_CONFIG_HOME/grimblewheel (default ~/.config/grimblewheel);
// %APPDATA%\\Grimblewheel on Windows.
std::filesystem::path ConfigDirectory();
// The user's pictures folder: $XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs, else ~/Pictures; on Windows the Pictures folder.
std::filesystem::path PicturesDirectory();

}  // namespace host::user_dirs
