// Pictures the host writes from the machine's state (the sound has its
// own writer, wav_file.h).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Writes the screen as an 8-bit indexed PNG whose palette is the colour
// table, each component shown as Expand6 does. Returns an error text, empty
// on success. Each build brings its own: libpng on the desktop
// (desktop/png_file.h), a small writer of its own in the page
// (web/png_file.h).
using ScreenPngWriter = std::string (*)(const std::string& path, const uint8_t* page,
                                        const uint8_t* dac);

}  // namespace host
