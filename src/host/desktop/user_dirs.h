// The user's own folders, as the XDG base directory rules name them.
#pragma once

#include <filesystem>

namespace host::user_dirs {

// $XDG_CONFIG_HOME/grimblewheel (default ~/.config/grimblewheel).
std::filesystem::path ConfigDirectory();
// The user's pictures folder: $XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs, else ~/Pictures.
std::filesystem::path PicturesDirectory();

}  // namespace host::user_dirs
