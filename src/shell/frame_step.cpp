// One frame of the game. The order is part of the game: what is drawn later
// lies on top, and what moves later sees the earlier moves of the frame.
#include "shell/frame_step.h"

#include "actors/enemies.h"
#include "actors/mine.h"
#include "actors/particles.h"
#include "host/host.h"
#include "platform/keyboard.h"
#include "platform/rounding.h"
#include "platform/video.h"
#include "scene/car.h"
#include "scene/scenario.h"
#include "shared/clock.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/frame_trace.h"
#include "shell/hud.h"
#include "world/map.h"

namespace shell {
namespace {

int32_t framesSinceStart = 0;  // numbers the trace lines, from 1

// One step towards 0; unlike the accelerator's brake it stops at 0.
void SlowDown(int16_t& velocity) {
  if (velocity < 0) velocity = static_cast<int16_t>(velocity + 1);
  if (velocity > 0) velocity = static_cast<int16_t>(velocity - 1);
}

}  // namespace

void FrameStep() {
  using namespace actors;
  frameCount = static_cast<int16_t>(frameCount + 1);
  const float clock = ClockSeconds();
  // The interval starts at a rounded second, so it lasts from about half a
  // second to about one and a half.
  if (static_cast<double>(fpsMark) + 1 < clock) {
    fps = frameCount;
    frameCount = 0;
    fpsMark = platform::RoundToInt32(ClockSeconds());
  }
  animPhase = static_cast<int16_t>(animPhase % 3 + 1);

  scene::DrawMap();
  UpdateParticles();
  if (mineLocked == -1) MineStep();
  scene::DrawHero();
  UpdateEnemies();
  scene::CarStep();

  if (carDestroyed != 0 || !platform::KeyDown(platform::key::kUp)) {
    SlowDown(carVelX);
    SlowDown(carVelY);
  }
  DrawSpeedGauge();
  if (heroAlive == 0 || carDestroyed != 0) gameOverCount = static_cast<int16_t>(gameOverCount + 1);
  DrawHudTexts();

  platform::WaitRetrace();
  platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);

  TraceFrameState(++framesSinceStart, clock);
  host::FrameDone();
}

}  // namespace shell
