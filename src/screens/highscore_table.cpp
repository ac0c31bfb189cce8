// The highscore table screen, shown until a key or five seconds.
#include "font/text.h"
#include "host/host.h"
#include "platform/draw.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/highscore_file.h"
#include "screens/screens.h"

namespace screens {
namespace {

constexpr double kShowSeconds = 5.0;
constexpr double kDaySeconds = 86400.0;

double SecondsOfDay() {
  const host::TimeOfDay t = host::GetTimeOfDay();
  return t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + t.hundredths / 100.0;
}

void Sprite(int number, int16_t x, int16_t y) {
  platform::PutSprite(platform::backPageSeg, x, y, platform::spriteSheet,
                      platform::RecordPos(platform::spriteIndex, number));
}

void Text(int16_t x, int16_t y, std::string_view text) {
  font::DrawText(platform::backPageSeg, x, y, text, 0, platform::fontSheet, platform::fontIndex);
}

// Ends at the first key that goes down, which stays in the buffer for the
// next reader; a key left there earlier does not count. The clock may pass
// midnight meanwhile.
void WaitForKeyOrTimeOut() {
  const double start = SecondsOfDay();
  const uint32_t pressesBefore = host::KeyPressCount();
  while (host::KeyPressCount() == pressesBefore) {
    double elapsed = SecondsOfDay() - start;
    if (elapsed < 0) elapsed += kDaySeconds;
    if (elapsed >= kShowSeconds) return;
    host::Yield();
  }
}

}  // namespace

void ShowHighscores() {
  platform::SetVgaMode();
  platform::ClearPage(platform::backPageSeg, 0);
  platform::LoadBinaryPalette("map.pal");
  const HighscoreTable table = ReadHighscoreFile();
  platform::spriteFile = "highscor.Put";
  platform::LoadSpriteSheet();

  Sprite(4, 130, 6);
  Sprite(2, 62, 60);
  Sprite(3, 162, 60);
  Text(130, 75, "HIGHSCORE");
  for (int row = 0; row < 4; ++row) {
    const int16_t y = static_cast<int16_t>(92 + 10 * row);
    Text(110, y, table[row].name);
    Text(179, y, font::NumberText(table[row].score));
  }
  platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);
  platform::KeyboardOff();
  WaitForKeyOrTimeOut();
}

}  // namespace screens
