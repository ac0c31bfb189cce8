#include "scene/backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "actors/particles.h"
#include "actors/random.h"
#include "font/text.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/frame_step.h"
#include "world/map.h"

namespace {

struct Particles {
  std::array<int16_t, actors::kMaxParticles + 1> timer, direction, x, y, sprite;
  int16_t count;
  void Save() {
    using namespace actors;
    timer = particleTimer, direction = particleDirection, x = particleX, y = particleY;
    sprite = particleSprite, count = particleCount;
  }
  void Restore() const {
    using namespace actors;
    particleTimer = timer, particleDirection = direction, particleX = x, particleY = y;
    particleSprite = sprite, particleCount = count;
  }
};

// Every pixel of every record changed, the records' sizes kept, and the
// sheet indexed again as the loader does.
void RepaintSheet() {
  auto* bytes = reinterpret_cast<uint8_t*>(platform::spriteSheet.data());
  for (int n = 1; n <= static_cast<int>(platform::spriteIndex.size()); ++n) {
    const int32_t pos = platform::RecordPos(platform::spriteIndex, n);
    const int size = platform::RecordWidth(platform::spriteSheet, pos) *
                     platform::RecordHeight(platform::spriteSheet, pos);
    for (int i = 0; i < size; ++i) bytes[pos + 4 + i] ^= 0x55;
  }
  platform::BuildSpriteIndex(platform::spriteSheet, platform::spriteIndex);
}

// The map and the particles as the frame draws them, with or without the
// backdrop, from the same state.
std::vector<uint8_t> MapAndParticles(bool backdrop, const Particles& state, int* fromBackdrop) {
  state.Restore();
  scene::backdropEnabled = backdrop;
  scene::DrawMap();
  *fromBackdrop = actors::backdropParticles;
  actors::UpdateParticles();
  scene::backdropEnabled = true;
  return {platform::backPageSeg, platform::backPageSeg + host::kPageBytes};
}

// Over a few hundred frames of a busy game: the car driving about (the
// camera moving over the whole width of the map), marks at rest everywhere
// and some sliding, kills adding more, a tile changed under the camera, the
// particle list started again as a new game does, and other pictures loaded
// in a sheet of the same size.
TEST(WorldBackdrop, DrawsTheMapAndTheMarksExactlyAsTileByTile) {
  host::testing::MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  ASSERT_EQ(host::testing::StartMachine(setup), "");
  int frames = 0, differing = 0, first = -1, mostFromBackdrop = 0, unused = 0;
  std::set<std::pair<int, int>> cameras;
  host::testing::RunGame([&] {
    font::LoadFont();
    platform::SetVgaMode();
    platform::CreateBackPage();
    shell::scenario = 1;
    scene::ScenarioSetup();
    for (int p = 1; p <= 1200; ++p) {
      actors::particleTimer[p] = static_cast<int16_t>(p % 50 == 0 ? 3 : 0);
      actors::particleDirection[p] = static_cast<int16_t>(p % 4);
      actors::particleX[p] = static_cast<int16_t>(-12 + (p * 37) % 1040);
      actors::particleY[p] = static_cast<int16_t>(-12 + (p * 53) % 420);
      actors::particleSprite[p] = static_cast<int16_t>(p % 3 == 0 ? 19 : 22 + p % 2);
    }
    actors::particleCount = 1200;
    Particles state;
    for (int frame = 0; frame < 300; ++frame) {
      // The camera follows the car: put it all over the map.
      actors::carX = static_cast<int16_t>(100 + (frame * 37) % 900);
      actors::carY = static_cast<int16_t>(100 + (frame * 53) % 700);
      if (frame == 100)
        world::Cell(world::view.cameraX / 20 + 3, world::view.cameraY / 20 + 2).tile = 1;
      if (frame == 200) actors::particleCount = 10;  // slots 11.. are written again
      if (frame == 250) RepaintSheet();
      state.Save();
      int fromBackdrop = 0;
      const auto drawn = MapAndParticles(false, state, &unused);
      const auto copied = MapAndParticles(true, state, &fromBackdrop);
      mostFromBackdrop = std::max(mostFromBackdrop, fromBackdrop);
      cameras.insert({world::view.cameraX, world::view.cameraY});
      if (drawn != copied && differing++ == 0) first = frame;
      state.Restore();
      shell::FrameStep();
      ++frames;
    }
  });
  host::testing::StopMachine();
  EXPECT_EQ(frames, 300);
  EXPECT_GT(cameras.size(), 40u) << "the camera moved";
  EXPECT_GT(mostFromBackdrop, 1000) << "the resting marks came from the backdrop";
  EXPECT_EQ(differing, 0) << "first at frame " << first;
}

// Every screen of a busy game with the camera standing still for stretches
// (the car turning on the spot, the enemies walking, throwing and dying over
// the backdrop, marks coming to rest, the texts changing), moved now and
// then, and the back page
// cleared once as a new game does.
std::vector<std::vector<uint8_t>> BusyScreens(bool backdrop, int* stillFrames) {
  host::testing::MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  EXPECT_EQ(host::testing::StartMachine(setup), "");
  std::vector<std::vector<uint8_t>> screens;
  *stillFrames = 0;
  scene::backdropEnabled = backdrop;
  host::testing::RunGame([&] {
    actors::randomState = 327680;
    shell::frameCount = shell::animPhase = 0;
    font::LoadFont();
    platform::SetVgaMode();
    platform::CreateBackPage();
    shell::scenario = 1;
    scene::ScenarioSetup();
    for (int i = 1; i <= actors::kEnemyCount; ++i) {
      actors::Enemy& e = actors::enemies[i];
      e.x = static_cast<int16_t>(40 + ((i - 1) % 8) * 34);
      e.y = static_cast<int16_t>(30 + ((i - 1) / 8) * 40);
    }
    for (int p = 1; p <= 300; ++p) {
      actors::particleTimer[p] = static_cast<int16_t>(p > 280 ? p % 7 : 0);
      actors::particleDirection[p] = static_cast<int16_t>(p % 4);
      actors::particleX[p] = static_cast<int16_t>(10 + (p * 37) % 330);
      actors::particleY[p] = static_cast<int16_t>((p * 53) % 200);
      actors::particleSprite[p] = static_cast<int16_t>(p % 3 == 0 ? 19 : 22 + p % 2);
    }
    actors::particleCount = 300;
    int16_t lastX = -1, lastY = -1;
    for (int frame = 0; frame < 400; ++frame) {
      if (frame % 60 == 59) actors::carX = static_cast<int16_t>(actors::carX + 7);
      // The car turning on the spot: its turned box changes under a still camera.
      if (frame % 4 == 0) actors::carHeading = static_cast<int16_t>(actors::carHeading % 16 + 1);
      if (frame == 200) platform::ClearPage(platform::backPageSeg, 0);
      shell::FrameStep();
      if (world::view.cameraX == lastX && world::view.cameraY == lastY) ++*stillFrames;
      lastX = world::view.cameraX;
      lastY = world::view.cameraY;
      const uint8_t* screen = host::ScreenPage();
      screens.emplace_back(screen, screen + host::kPageBytes);
    }
  });
  scene::backdropEnabled = true;
  host::testing::StopMachine();
  return screens;
}

TEST(WorldBackdrop, AStillCameraPutsBackWhatWasDrawnExactlyAsTileByTile) {
  int still = 0, unused = 0;
  const auto copied = BusyScreens(true, &still);
  const auto drawn = BusyScreens(false, &unused);
  ASSERT_EQ(copied.size(), 400u);
  ASSERT_EQ(drawn.size(), copied.size());
  EXPECT_GT(still, 300) << "the camera stood still";
  for (size_t frame = 0; frame < copied.size(); ++frame)
    ASSERT_TRUE(copied[frame] == drawn[frame]) << "first difference at frame " << frame;
}

}  // namespace
