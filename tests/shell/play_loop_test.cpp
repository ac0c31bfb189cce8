// The play loop run in-process on a city game, driven by timed keys.
#include "shell/play_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "font/text.h"
#include "host/host.h"
#include "host/machine/machine.h"
#include "host/testing/testing.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace {

using namespace actors;
using namespace host::testing;

// Sets up a city game; `prepare` may change the state before the loop runs.
// Returns what RunGame returns: -1 when the loop returned by itself.
int PlayCity(
    const std::string& script, int64_t stopAfterMs, const std::function<void()>& prepare = [] {}) {
  MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  setup.script = script;
  setup.stopAfterMs = stopAfterMs;
  EXPECT_EQ(StartMachine(setup), "");
  return RunGame([&] {
    platform::KeyboardOff();  // keys still held when an earlier run stopped
    platform::CreateBackPage();
    font::LoadFont();
    platform::SetVgaMode();
    platform::LoadBinaryPalette("map.pal");
    shell::scenario = 1;
    shell::speedLevel = 5;
    enemies.fill(Enemy{});
    scene::ScenarioSetup();
    prepare();
    shell::PlayLoop();
  });
}

// Whether the screen already shows `text` at (x, y): drawing it once more
// changes nothing.
bool ScreenShows(int16_t x, int16_t y, std::string_view text) {
  std::vector<uint8_t> page(platform::ScreenSeg(), platform::ScreenSeg() + host::kPageBytes);
  const std::vector<uint8_t> before = page;
  font::DrawText(page.data(), x, y, text, 0, platform::fontSheet, platform::fontIndex);
  return page == before;
}

TEST(ShellPlayLoop, EscShowsTheQuestionOverTheFrozenGame) {
  EXPECT_EQ(PlayCity("500 down ESC\n", 1500), 0);  // still asking when the run stops
  EXPECT_TRUE(ScreenShows(100, 100, "Are you sure?(Y/N)"));
  EXPECT_FALSE(ScreenShows(114, 100, "G A M E  O V E R"));
  EXPECT_TRUE(host::machine::KeyHandlerInstalled());
  StopMachine();
}

TEST(ShellPlayLoop, GameOverWaitsForEnterAndItsRelease) {
  // The car stands on the hero: the countdown starts in the first frame.
  const int status = PlayCity("1500 tap Y\n2500 down ENTER\n3500 up ENTER\n", 10'000, [] {
    carX = world::heroX;
    carY = world::heroY;
  });
  EXPECT_EQ(status, -1);
  EXPECT_GE(NowMs(), 3500);
  EXPECT_LT(NowMs(), 3510);
  EXPECT_EQ(gameOverCount, 10);
  EXPECT_TRUE(ScreenShows(114, 100, "G A M E  O V E R"));
  EXPECT_FALSE(ScreenShows(100, 100, "Are you sure?(Y/N)"));
  EXPECT_FALSE(host::machine::KeyHandlerInstalled());
  StopMachine();
}

TEST(ShellPlayLoop, QuitWithYWaitsForEnterToBeReleased) {
  const int status = PlayCity("500 down ENTER\n600 tap ESC\n1000 tap Y\n2000 up ENTER\n", 10'000);
  EXPECT_EQ(status, -1);
  EXPECT_GE(NowMs(), 2000);
  EXPECT_LT(NowMs(), 2010);
  EXPECT_EQ(heroAlive, -1);
  StopMachine();
}

TEST(ShellPlayLoop, OneMineAtATimeWhereTheCarStood) {
  // Heading 5 and the accelerator: the car drives right with Enter held.
  const int status =
      PlayCity("300 down ENTER\n300 down UP\n1000 up UP\n", 1200, [] { carHeading = 5; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mineLocked, -1);
  EXPECT_EQ(mineX, 180);
  EXPECT_EQ(mineY, 60);
  EXPECT_GT(carX, 200);
  StopMachine();
}

TEST(ShellPlayLoop, BothArrowsTogetherDoNotTurn) {
  EXPECT_EQ(PlayCity("300 down LEFT\n300 down RIGHT\n", 800), 0);
  EXPECT_EQ(carHeading, 9);
  StopMachine();
}

TEST(ShellPlayLoop, ANegativePaceBecomesUnthrottled) {
  EXPECT_EQ(PlayCity("", 300, [] { shell::speedLevel = -3; }), 0);
  EXPECT_EQ(shell::speedLevel, 0);
  StopMachine();
}

}  // namespace
