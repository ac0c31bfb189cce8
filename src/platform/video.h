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

// Re-creates the back page, filled with colour 0.
void CreateBackPage();

void SetVgaMode();
void WaitRetrace();
void CopyPage(Page destPage, const uint8_t* srcPage);
void ClearPage(Page page, int16_t colour);
void InstallFloatWaitPatch();

}  // namespace platform
