// How large a window the desktop has room for.
#pragma once

namespace host::window_fit {

// Without --scale the window grows no larger than this many times.
constexpr int kDefaultMaxScale = 4;
// Room for the window's title bar and frame.
constexpr int kFrameHeight = 48;

// The largest whole multiple of the picture that fits the usable part of
// the desktop with its title bar; at least 1.
constexpr int LargestScale(int usableWidth, int usableHeight, int pictureWidth, int pictureHeight) {
  int s = 1;
  while (pictureWidth * (s + 1) <= usableWidth &&
         pictureHeight * (s + 1) + kFrameHeight <= usableHeight)
    ++s;
  return s;
}

}  // namespace host::window_fit
