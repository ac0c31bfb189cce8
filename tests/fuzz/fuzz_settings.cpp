// The settings file: any text gives settings and a problem per damaged
// line; what the game writes of those settings reads back the same, clean.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::Settings settings;
  std::vector<std::string> problems;
  host::ParseSettings(text, settings, problems);
  const long lines = std::count(text.begin(), text.end(), '\n') + 1;
  for (const std::string& p : problems)
    if (p.empty() || p[0] < '1' || p[0] > '9' || std::stol(p) > lines) __builtin_trap();
  host::Settings again;
  std::vector<std::string> rewritten;
  host::ParseSettings(host::SettingsText(settings), again, rewritten);
  if (!rewritten.empty() || again.scale != settings.scale || again.volume != settings.volume ||
      again.fullscreen != settings.fullscreen || again.squarePixels != settings.squarePixels ||
      again.pauseWhenMinimised != settings.pauseWhenMinimised ||
      again.pauseOnFocusLoss != settings.pauseOnFocusLoss || again.deadZone != settings.deadZone ||
      again.padMapping != settings.padMapping)
    __builtin_trap();
  return 0;
}
