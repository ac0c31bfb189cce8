#include "platform/video.h"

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

void CreateBackPage() {
  backPage.fill(0);
  backPageSeg = backPage.data();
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
}

void ClearPage(Page page, int16_t colour) {
  std::memset(page, static_cast<uint8_t>(colour & 0xFF), host::kPageBytes);
}

void InstallFloatWaitPatch() {
  // The floating point here never issues wait interrupts: nothing to patch.
}

}  // namespace platform
