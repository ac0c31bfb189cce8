// The three pages of help, turned with Enter.
#include <span>
#include <string_view>

#include "font/text.h"
#include "host/host.h"
#include "platform/draw.h"
#include "platform/keyboard.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/screens.h"

namespace screens {
namespace {

// A text and the page pixel where it starts.
struct Line {
  int16_t x, y;
  std::string_view text;
};

// The last three lines start at x = 40 to leave room on their left for the pictures in
// kPage1Pictures.
constexpr Line kPage1[] = {
    {10, 10, "Welcome to Grimblewheel"},
    {10, 30, "This is a simple car driving mini game."},
    {10, 40, "You are a small dude on the map who"},
    {10, 50, "controls a car with a remote controler."},
    {10, 60, "Your objective is very simple. You"},
    {10, 70, "must stop hordes of bad people"},
    {10, 80, "to reach you by runing them over."},
    {40, 100, "This is you"},
    {40, 125, "This is your doomsday machine"},
    {40, 150, "This is your ENEMY"},
};

constexpr Line kPage2[] = {
    {10, 10, "That is not all. You musn't run over"},
    {10, 20, "yourself. So don't get wild around"},
    {10, 30, "your dude. Stay on safe distance."},
    {10, 40, "Your car can also deploy mines."},
    {10, 50, "Mine, once deployed will explode"},
    {10, 60, "if ENEMY comes near it."},
    {10, 70, "You cannot deploy a new mine"},
    {10, 80, "until the old one explodes."},
    {10, 90, "ENEMY sometimes uses grenades"},
    {10, 100, "which can destroy your car so"},
    {10, 110, "be carefull."},
    {10, 140, "You can play Grimblewheel in two"},
    {10, 150, "scenarios : CITY and REMULAC."},
    {10, 160, "There is no difference in difficult,"},
    {10, 170, "only in graphic and Hero position."},
};

constexpr Line kPage3[] = {
    {10, 10, "Goal of Grimblewheel is to score"},
    {10, 20, "highest possible number of kills"},
    {10, 30, "and enter highscore. There is no "},
    {10, 40, "progression. Grimblewheel is not that type "},
    {10, 50, "of game."},
    {10, 70, "                   CONTROLS"},
    {10, 90, "Use left/right arrow keys to change direction"},
    {10, 100, "       Use up arrow key do speed up"},
    {10, 110, "         Use ENTER to deploy mines"},
    {10, 160, "May your wheels be bloody! :)"},
};

// A sprite at a page pixel; sprite is the 1-based record number that RecordPos looks up in the
// sprite index.
struct Picture {
  int16_t x, y;
  int sprite;
};

// Hero, car, enemy: drawn after the texts of page 1.
constexpr Picture kPage1Pictures[] = {{15, 100, 51}, {10, 120, 1}, {15, 150, 14}};

// Takes a span so that tables of different lengths can share it. It writes to the back page, so
// nothing is visible until ShowPage copies that to the screen.
void DrawLines(std::span<const Line> lines) {
  for (const Line& line : lines)
    font::DrawText(platform::backPageSeg, line.x, line.y, line.text, 0, platform::fontSheet,
                   platform::fontIndex);
}

// Waiting for the release as well makes one press turn one page; otherwise an Enter still held
// down would satisfy the next page's wait at once. The back page keeps its contents, so the caller
// clears it before drawing the next page.
void ShowPage() {
  platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);
  platform::WaitKeyPressed(platform::key::kEnter);
  platform::WaitKeyReleased(platform::key::kEnter);
}

}  // namespace

// Returns only after Enter has been pressed and released on all three pages. The font sheet and
// index must be loaded beforehand, as nothing here loads them.
void ShowHelp() {
  platform::SetVgaMode();
  platform::ClearPage(platform::backPageSeg, 0);
  platform::KeyboardOn();
  // An Enter still down on entry would otherwise turn page 1 before it could be read.
  platform::WaitKeyReleased(platform::key::kEnter);
  // Replaces the shared sprite file name and sheet, and they stay replaced on return.
  // ScenarioSetup names its own file again for scenarios 1 and 2.
  platform::spriteFile = "grimble.put";
  platform::LoadSpriteSheet();

  DrawLines(kPage1);
  for (const Picture& p : kPage1Pictures)
    platform::PutSpriteTransparent(platform::backPageSeg, p.x, p.y, platform::spriteSheet,
                                   platform::RecordPos(platform::spriteIndex, p.sprite));
  ShowPage();

  // Without this, page 1's pictures and any text not drawn over would show through page 2.
  platform::ClearPage(platform::backPageSeg, 0);
  DrawLines(kPage2);
  ShowPage();

  platform::ClearPage(platform::backPageSeg, 0);
  DrawLines(kPage3);
  ShowPage();

  // Comes after the last ShowPage, since its waits for Enter belong between KeyboardOn and
  // KeyboardOff.
  platform::KeyboardOff();
  // Clears the back page alone: the screen goes on showing page 3 until something else is written
  // to it.
  platform::ClearPage(platform::backPageSeg, 0);
}

}  // namespace screens
