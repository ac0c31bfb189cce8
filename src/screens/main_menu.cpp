// The title screen with its disc cursor beside the five items.
#include "host/host.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "screens/screen_draw.h"
#include "screens/screens.h"

namespace screens {
namespace {

using platform::KeyDown;
namespace key = platform::key;

int16_t menuItem = 1;   // the item under the cursor, 1 (Quit, bottom) to 5 (Play, top)
int16_t cursorY = 170;  // screen row of the cursor's centre

constexpr int16_t kCursorX = 17;
constexpr int16_t kItemPlay = 5;
constexpr int16_t kItemHelp = 4;
constexpr int16_t kItemHighscores = 3;
constexpr int16_t kItemOptions = 2;
constexpr int16_t kItemQuit = 1;

int16_t CursorRow(int16_t item) {
  switch (item) {
    case kItemPlay:
      return 134;
    case kItemHelp:
      return 143;
    case kItemHighscores:
      return 152;
    case kItemOptions:
      return 161;
    default:
      return 170;
  }
}

void DrawCursor(int16_t y) {
  DrawCircle(kCursorX, y, 2.0f, 39);
  FloodFill(kCursorX, y, 40, 39);
}

// The title picture surrounds every cursor row with colour 24, which stops
// the fill.
void EraseCursor(int16_t y) { FloodFill(kCursorX, y, 24, 24); }

void BuildMenu() {
  platform::KeyboardOn();
  platform::WaitKeyReleased(key::kEnter);
  ScreenMode13h();
  ClearScreen();
  platform::LoadTextPalette("mainmenu.pal");
  platform::LoadScreenImage("grimble.gfx", 316);
  // The first bytes of the image land at the end of row 0.
  DrawLine(300, 0, 320, 0, 0);
  menuItem = kItemQuit;
  cursorY = CursorRow(menuItem);
  platform::KeyboardOn();
}

[[noreturn]] void EndProgram() {
  platform::KeyboardOff();
  host::Exit(0);
}

// Carries out the chosen item; true when the menu is to be built again.
bool Choose(int16_t item) {
  switch (item) {
    case kItemPlay:
      platform::KeyboardOff();
      ClearScreen();
      return false;
    case kItemHelp: {
      platform::KeyboardOff();
      int16_t red = 0, green = 0, blue = 0, delay = 4;
      platform::FadePalette(red, green, blue, delay);
      ShowHelp();
      return true;
    }
    case kItemHighscores:
      platform::KeyboardOff();
      ShowHighscores();
      return true;
    case kItemOptions:
      ClearScreen();
      OptionsMenu();
      return true;
    default:
      EndProgram();
  }
}

}  // namespace

void MainMenu() {
  for (;;) {
    BuildMenu();
    for (;;) {
      if (KeyDown(key::kUp)) {
        if (menuItem < kItemPlay) ++menuItem;
        EraseCursor(cursorY);
      }
      if (KeyDown(key::kDown)) {
        if (menuItem > kItemQuit) --menuItem;
        EraseCursor(cursorY);
      }
      while (KeyDown(key::kUp) || KeyDown(key::kDown)) host::Yield();
      cursorY = CursorRow(menuItem);
      DrawCursor(cursorY);
      if (KeyDown(key::kEnter)) {
        if (!Choose(menuItem)) return;
        break;
      }
      if (KeyDown(key::kEsc)) EndProgram();
      host::Yield();
    }
  }
}

}  // namespace screens
