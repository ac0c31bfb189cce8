// Mode 13h, the two pages and the whole-page operations.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <cstdint>

namespace platform {

// A page is 64000 bytes, 200 rows of 320, one palette index per pixel.
using Page = uint8_t*;

// The back page, the off-screen page every frame is composed in.
extern Page backPageSeg;

// The screen (video memory).
Page ScreenSeg();

// What has been drawn on the back page since it last took the map's window
// from the backdrop: a frame whose camera has not moved puts back only that.
// Every routine that writes a page notes the box it wrote.
struct PageRect {
  int16_t left, top, right, bottom;  // right and bottom exclusive
};
struct BackPageDrawn {
  static constexpr int kMostRects = 256;
  PageRect rects[kMostRects];
  int count = 0;
  bool all = true;  // anything may have been written: the window is copied whole
};
extern BackPageDrawn backPageDrawn;
void NoteBackPageDrawn(int left, int top, int right, int bottom);
// A box of the page was written (it may reach beyond the page's edges);
// the page may be any page.
inline void NoteDrawn(Page page, int left, int top, int right, int bottom) {
  if (page == backPageSeg) NoteBackPageDrawn(left, top, right, bottom);
}
// The back page shows the map's window again: nothing drawn over it yet.
inline void ForgetBackPageDrawn() {
  backPageDrawn.count = 0;
  backPageDrawn.all = false;
}

// Re-creates the back page, filled with colour 0.
void CreateBackPage();

void SetVgaMode();
void WaitRetrace();
void CopyPage(Page destPage, const uint8_t* srcPage);
void ClearPage(Page page, int16_t colour);
void InstallFloatWaitPatch();

}  // namespace platform
