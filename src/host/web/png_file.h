// Screenshots in the page, without a PNG library: the picture is stored
// uncompressed in the deflate stream, which every PNG reader takes.
#pragma once

#include <cstdint>
#include <string>

namespace host::web {

// A ScreenPngWriter (scripted/image_files.h).
std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac);

}  // namespace host::web
