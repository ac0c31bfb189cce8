// The head-up display. Built in fixed buffers: nothing is allocated while a
// frame runs.
#include "shell/hud.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "font/text.h"
#include "platform/draw.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/enemy.h"
#include "shared/settings.h"

namespace shell {
namespace {

constexpr int16_t kGaugeSprite = 28;

// A label and a number as the game shows it: a blank before zero or
// positive values, "-" before negative ones, no blank after.
class LabelledNumber {
 public:
  LabelledNumber(std::string_view label, int32_t number) {
    std::memcpy(text_, label.data(), label.size());
    char* at = text_ + label.size();
    if (number >= 0) *at++ = ' ';
    at = std::to_chars(at, text_ + sizeof text_, number).ptr;
    size_ = static_cast<size_t>(at - text_);
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[32];
  size_t size_ = 0;
};

void Text(int16_t x, int16_t y, std::string_view text) {
  font::DrawText(platform::backPageSeg, x, y, text, 0, platform::fontSheet, platform::fontIndex);
}

}  // namespace

void DrawSpeedGauge() {
  // The larger component; equal magnitudes take the y component.
  const int16_t n =
      std::abs(actors::carVelX) > std::abs(actors::carVelY) ? actors::carVelX : actors::carVelY;
  const int32_t pip = platform::RecordPos(platform::spriteIndex, kGaugeSprite);
  for (int i = 1; i <= std::abs(n); ++i)
    platform::PutSpriteTransparent(platform::backPageSeg, static_cast<int16_t>(35 + 5 * i), 13,
                                   platform::spriteSheet, pip);
}

void DrawHudTexts() {
  Text(1, 1, LabelledNumber("Kills:", actors::kills).View());
  Text(1, 11, "Speed:");
  if (actors::mineLocked == 0) Text(1, 21, "Mine : Ready");
  if (actors::mineLocked == -1) Text(1, 21, "Mine : Locked");
  if (showFps == -1) Text(270, 1, LabelledNumber("FPS:", fps).View());
}

}  // namespace shell
