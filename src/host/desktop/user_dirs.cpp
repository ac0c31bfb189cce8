/*
 * Answers the two folder questions by passing them straight to the system layer.
 */
#include "host/desktop/user_dirs.h"

#include "host/system/system.h"

namespace host::user_dirs {

std::filesystem::path ConfigDirectory() { return system::UserSettingsFolder(); }
std::filesystem::path PicturesDirectory() { return system::UserPicturesFolder(); }

}  // namespace host::user_dirs
