#include "platform/video.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/host.h"

namespace platform {
namespace {

// The off-screen page; lives for the whole run, so its handle never dangles.
std::array<uint8_t, host::kPageBytes> backPage{};

}  // namespace

Page backPageSeg = backPage.data();

Page ScreenSeg() { return host::ScreenPage(); }

BackPageDrawn backPageDrawn;

void NoteBackPageDrawn(int left, int top, int right, int bottom) {
  BackPageDrawn& d = backPageDrawn;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, host::kScreenWidth);
  bottom = std::min(bottom, host::kScreenHeight);
  if (d.all || left >= right || top >= bottom) return;
  if (d.count > 0) {
    // The letters of a line, each beside the last: one box.
    PageRect& last = d.rects[d.count - 1];
    if (last.top == top && last.bottom == bottom && left <= last.right && right >= last.left) {
      last.left = static_cast<int16_t>(std::min<int>(last.left, left));
      last.right = static_cast<int16_t>(std::max<int>(last.right, right));
      return;
    }
  }
  if (d.count == BackPageDrawn::kMostRects) {
    d.all = true;
    return;
  }
  d.rects[d.count++] = {static_cast<int16_t>(left), static_cast<int16_t>(top),
                        static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
}

void CreateBackPage() {
  backPage.fill(0);
  backPageSeg = backPage.data();
  backPageDrawn.all = true;
}

void SetVgaMode() { host::SetMode13h(); }

void WaitRetrace() {
  // A retrace already under way does not count: wait for the next one.
  while (host::RetraceActive()) host::Yield();
  while (!host::RetraceActive()) host::Yield();
}

void CopyPage(Page destPage, const uint8_t* srcPage) {
  // memmove: the back page may be copied onto itself.
  std::memmove(destPage, srcPage, host::kPageBytes);
  NoteDrawn(destPage, 0, 0, host::kScreenWidth, host::kScreenHeight);
}

void ClearPage(Page page, int16_t colour) {
  std::memset(page, static_cast<uint8_t>(colour & 0xFF), host::kPageBytes);
  NoteDrawn(page, 0, 0, host::kScreenWidth, host::kScreenHeight);
}

void InstallFloatWaitPatch() {
  // The floating point here never issues wait interrupts: nothing to patch.
}

}  // namespace platform
