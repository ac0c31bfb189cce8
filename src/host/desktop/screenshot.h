// Where the window's screenshots (F12) go and what they are called.
#pragma once

#include <ctime>
#include <filesystem>

namespace host {

// The pictures folder's grimblewheel/, made if need be; the user data
// folder when that cannot be made.
std::filesystem::path ScreenshotFolder();
// A file in `folder` not yet taken, named by the local date and time:
// grimblewheel-YYYYMMDD-HHMMSS.png, with -1, -2, ... for more in a second.
std::filesystem::path NewScreenshotPath(const std::filesystem::path& folder, const std::tm& local);

}  // namespace host
