// The application icon the installation puts in the desktop's icon theme,
// as the window wants it.
#pragma once

#include <cstdint>
#include <vector>

namespace host::desktop {

struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// The installed icon, or the build tree's; false when neither can be read.
bool ReadAppIcon(IconPixels& icon);

}  // namespace host::desktop
