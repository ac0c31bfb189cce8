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

// A screen with no room for a window twice the picture's size, like a
// handheld's 640 x 480: the picture fills it instead of a small window.
constexpr bool FillsTheScreen(int usableWidth, int usableHeight, int pictureWidth,
                              int pictureHeight) {
  return LargestScale(usableWidth, usableHeight, pictureWidth, pictureHeight) < 2;
}

}  // namespace host::window_fit
