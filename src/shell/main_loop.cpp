// The program: start-up, then menu and game for ever. The program ends only
// inside the main menu.
#include "shell/main_loop.h"

#include "host/host.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "screens/screens.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/play_loop.h"
#include "world/map.h"

namespace shell {
namespace {

void CreateArrays() {
  platform::fontSheet.assign(1, 0);
  platform::fontIndex.assign(1, 0);
  world::tileMap.fill(world::TileCell{});
  platform::spriteSheet.assign(1, 0);
  platform::spriteIndex.assign(1, 0);
  platform::CreateBackPage();
}

void StartGame() {
  platform::ClearPage(platform::backPageSeg, 0);
  platform::SetVgaMode();
  platform::LoadBinaryPalette("map.pal");
  platform::InstallFloatWaitPatch();
  platform::ClearPage(platform::backPageSeg, 0);
}

}  // namespace

void Program() {
  CreateArrays();
  platform::LoadImageFile("font.fnt", platform::fontSheet);
  platform::BuildSpriteIndex(platform::fontSheet, platform::fontIndex);
  soundOn = 0;
  scenario = 1;
  speedLevel = 5;

  for (;;) {
    screens::MainMenu();
    StartGame();
    scene::ScenarioSetup();
    PlayLoop();
    platform::ClearPage(platform::backPageSeg, 0);
    finalScore = actors::kills;
    host::GameEnded({scenario, finalScore, GameOverReached()});
    if (saveHighscore == -1) screens::EnterHighscore();
    platform::ClearPage(platform::backPageSeg, 0);
    // Every game, the first included, starts from all-zero enemy records.
    actors::enemies.fill(actors::Enemy{});
  }
}

}  // namespace shell
