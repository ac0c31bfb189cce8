// The options menu: four toggles and the speed, drawn over themselves.
#include <string_view>

#include "font/text.h"
#include "host/host.h"
#include "platform/keyboard.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/screens.h"
#include "shared/settings.h"

namespace screens {
namespace {

using platform::KeyDown;
namespace key = platform::key;

// The "@" glyph is a solid cell of the background colour: drawing a row of
// them hides the old text.
constexpr std::string_view kBlankMarker = "@";
constexpr std::string_view kBlankValue = "@@@@@@@";
// Drawn at row 102, the same place as the speed name, so the two overlap exactly.
constexpr std::string_view kBlankSpeed = "@@@@@@@@@@@@@";

constexpr int16_t kLabelX = 120;
constexpr int16_t kValueX = 220;
constexpr int16_t kMarkerX = 110;

void Text(int16_t x, int16_t y, std::string_view text) {
  font::DrawText(platform::backPageSeg, x, y, text, 0, platform::fontSheet, platform::fontIndex);
}

// Each marker row is one pixel below its label's row, e.g. 61 beside the label at 60. The speed
// line at 100 has no item, because the keypad keys change it from anywhere in the menu.
int16_t MarkerRow(int16_t item) {
  switch (item) {
    case 5:
      return 61;
    case 4:
      return 71;
    case 3:
      return 81;
    case 2:
      return 91;
    default:
      return 114;
  }
}

// Only -1 counts as set; any other value, 1 included, reads as "off".
std::string_view OnOff(int16_t flag) { return flag == -1 ? "on" : "off"; }
std::string_view YesNo(int16_t flag) { return flag == -1 ? "yes" : "no"; }
std::string_view ScenarioName(int16_t scenario) { return scenario == 1 ? "city" : "remulac"; }

// A lower level is faster. Level 0 also shows as "normal", and neither speed key moves it.
std::string_view SpeedName(int16_t level) {
  switch (level) {
    case 6:
      return "slow";
    case 4:
      return "turbo";
    default:
      return "normal";
  }
}

int16_t Toggled(int16_t flag) { return flag == -1 ? 0 : -1; }

// Nothing is cleared here, so the caller must first blank any text that changes, or the end of a
// longer old word stays beside the new one.
void DrawScreen(int16_t markerY) {
  Text(kLabelX, 40, "OPTIONS MENU");
  Text(kLabelX, 60, "fps counter");
  Text(kLabelX, 70, "sound");
  Text(kLabelX, 80, "save highscore");
  Text(kLabelX, 90, "scenario");
  Text(kLabelX, 100, "speed (+/-)");
  Text(kLabelX, 113, "exit menu");
  Text(kValueX, 70, OnOff(shell::soundOn));
  Text(kValueX, 60, OnOff(shell::showFps));
  Text(kValueX, 80, YesNo(shell::saveHighscore));
  Text(kValueX, 90, ScenarioName(shell::scenario));
  Text(kValueX, 102, SpeedName(shell::speedLevel));
  Text(kMarkerX, markerY, "*");
}

}  // namespace

void OptionsMenu() {
  platform::CreateBackPage();
  font::LoadFont();
  int16_t optionItem = 1;  // 1 "exit menu" up to 5 "fps counter"
  int16_t markerY = 104;
  // The Enter that opened this menu may still be down; the cursor starts on "exit menu", so
  // without the wait the menu would close at once.
  platform::WaitKeyReleased(key::kEnter);

  for (;;) {
    if (KeyDown(key::kUp)) {
      if (optionItem < 5) ++optionItem;
      // markerY still holds the old row here; it moves only after the arrow keys are released, so
      // one press is one step.
      Text(kMarkerX, markerY, kBlankMarker);
    }
    if (KeyDown(key::kDown)) {
      if (optionItem > 1) --optionItem;
      Text(kMarkerX, markerY, kBlankMarker);
    }
    while (KeyDown(key::kUp) || KeyDown(key::kDown)) host::Yield();
    markerY = MarkerRow(optionItem);

    // Minus that changed the speed skips plus; minus at "slow" lets plus act.
    bool speedChanged = false;
    // With both keys held at 4, minus gives 5 and the flag keeps plus from turning it back to 4.
    if (KeyDown(key::kKeypadMinus)) {
      Text(kValueX, 102, kBlankSpeed);
      if (shell::speedLevel == 4) {
        shell::speedLevel = 5;
        speedChanged = true;
      } else if (shell::speedLevel == 5) {
        shell::speedLevel = 6;
        speedChanged = true;
      }
    }
    if (!speedChanged && KeyDown(key::kKeypadPlus)) {
      Text(kValueX, 102, kBlankSpeed);
      if (shell::speedLevel == 6) {
        shell::speedLevel = 5;
      } else if (shell::speedLevel == 5) {
        shell::speedLevel = 4;
      }
    }
    while (KeyDown(key::kKeypadPlus) || KeyDown(key::kKeypadMinus)) host::Yield();

    if (KeyDown(key::kEnter)) {
      for (int16_t y : {60, 70, 80, 90}) Text(kValueX, y, kBlankValue);
      switch (optionItem) {
        case 1:
          // Enter may still be down; BuildMenu waits for its release, or it would choose Quit,
          // where that cursor starts.
          return;
        case 2:
          shell::scenario = shell::scenario == 1 ? 2 : 1;
          break;
        case 3:
          shell::saveHighscore = Toggled(shell::saveHighscore);
          break;
        case 4:
          shell::soundOn = Toggled(shell::soundOn);
          break;
        case 5:
          shell::showFps = Toggled(shell::showFps);
          break;
      }
    }
    // Without this wait a held Enter would flip the setting again on every pass.
    platform::WaitKeyReleased(key::kEnter);

    DrawScreen(markerY);
    platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);
    // Settings were changed in place, so leaving by Esc keeps them.
    if (KeyDown(key::kEsc)) return;
    host::Yield();
  }
}

}  // namespace screens
