// Screenshots on the desktop, through libpng.
#pragma once

#include <cstdint>
#include <string>

namespace host::desktop {

// A ScreenPngWriter (scripted/image_files.h).
std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac);

}  // namespace host::desktop
