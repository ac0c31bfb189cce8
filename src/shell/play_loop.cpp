// One game: a frame per pass, the player's keys between frames, the pace,
// the quit question and the game over screen.
#include "shell/play_loop.h"

#include <algorithm>

#include "font/text.h"
#include "host/host.h"
#include "platform/keyboard.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "shared/clock.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/frame_step.h"

namespace shell {
namespace {

using namespace actors;
namespace key = platform::key;

constexpr int16_t kGameOverFrames = 10;
constexpr int16_t kMaxVelocity = 7;

bool Held(int16_t scanCode) { return platform::KeyDown(scanCode) != 0; }

bool GameOverCountFull() { return gameOverCount == kGameOverFrames; }

// The end-of-pass test: the game is over, or Esc is held.
bool QuitAsked() { return GameOverCountFull() || Held(key::kEsc); }

// The accelerator's steps of 2, not beyond the limits -7 and 7.
void Raise(int16_t& velocity) {
  velocity = static_cast<int16_t>(std::min(velocity + 2, int{kMaxVelocity}));
}
void Lower(int16_t& velocity) {
  velocity = static_cast<int16_t>(std::max(velocity - 2, -int{kMaxVelocity}));
}

// Two steps towards 0, so odd values overshoot: 1 becomes -1, -1 stays -1.
void Brake(int16_t& velocity) {
  if (velocity < 0) velocity = static_cast<int16_t>(velocity + 2);
  if (velocity > 0) velocity = static_cast<int16_t>(velocity - 2);
}

void LayMine() {
  mineLocked = -1;
  mineBlast = 0;
  mineTriggered = 0;
  mineX = carX;
  mineY = carY;
}

// The keypad and Tab keys: each one that changes the pace hides the later ones.
void PaceAndSoundKeys() {
  if (Held(key::kKeypadMinus)) {
    if (speedLevel == 4) {
      speedLevel = 5;
      return;
    }
    if (speedLevel == 5) {
      speedLevel = 6;
      return;
    }
  }
  if (Held(key::kTab)) {
    if (speedLevel > 0) {
      speedLevel = 0;
    } else if (speedLevel == 0) {
      speedLevel = 5;
    }
    return;
  }
  if (Held(key::kKeypadPlus)) {
    if (speedLevel == 6) {
      speedLevel = 5;
      return;
    }
    if (speedLevel == 5) {
      speedLevel = 4;
      return;
    }
  }
  if (Held(key::kA)) soundOn = soundOn == -1 ? 0 : -1;
}

// The controls of a pass; true when Esc asks to quit.
bool Controls() {
  if (Held(key::kEsc)) return true;
  if ((Held(key::kEnter) || Held(key::kPeriod)) && mineLocked == 0) LayMine();
  if (Held(key::kRight)) {
    carHeading = static_cast<int16_t>(carHeading + 1);
    if (carHeading == 17) carHeading = 1;
  }
  if (Held(key::kLeft)) {
    carHeading = static_cast<int16_t>(carHeading - 1);
    if (carHeading == 0) carHeading = 16;
  }
  if (Held(key::kUp)) Accelerate();
  PaceAndSoundKeys();
  return false;
}

void ShowOverLastFrame(int16_t x, std::string_view text) {
  font::DrawText(platform::backPageSeg, x, 100, text, 0, platform::fontSheet, platform::fontIndex);
  platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);
}

// The frozen game under the question or the game over text; true when the
// game ends, false when N resumes it.
bool QuitStage() {
  for (;;) {
    if (gameOverCount < kGameOverFrames) {
      if (Held(key::kN)) return false;
      ShowOverLastFrame(100, "Are you sure?(Y/N)");
    }
    if (GameOverCountFull()) {
      ShowOverLastFrame(114, "G A M E  O V E R");
      while (!Held(key::kEnter)) host::Yield();
      return true;
    }
    if (Held(key::kY)) return true;
    host::Yield();
  }
}

}  // namespace

void Accelerate() {
  const int16_t h = carHeading;
  if (h < 5 || h > 13) Lower(carVelY);
  if (5 < h && h < 13) Raise(carVelY);
  if (1 < h && h < 9) Raise(carVelX);
  if (h > 9) Lower(carVelX);
  if (h == 1 || h == 9) Brake(carVelX);
  if (h == 5 || h == 13) Brake(carVelY);
}

bool GameOverReached() { return GameOverCountFull(); }

void PlayLoop() {
  platform::KeyboardOn();
  for (;;) {
    FrameStep();
    if (GameOverCountFull()) host::GameOver({scenario, kills, true});
    const bool controlsOn = heroAlive == -1 && carDestroyed == 0;
    bool quitAsked = controlsOn && Controls();
    if (!quitAsked) {
      // Holding Tab stops the game here, also after the hero's death.
      while (Held(key::kTab)) host::Yield();
      if (speedLevel != 0) Delay(speedLevel);
      if (speedLevel < 0) speedLevel = 0;
      quitAsked = QuitAsked();
    }
    // N leads back to the end-of-pass test, so a still-held Esc asks again.
    while (quitAsked) {
      if (QuitStage()) {
        while (Held(key::kEnter)) host::Yield();
        if (speedLevel == 0) speedLevel = 5;
        platform::KeyboardOff();
        return;
      }
      quitAsked = QuitAsked();
      // N with Esc still held goes round between the two tests: a polling loop.
      if (quitAsked) host::Yield();
    }
  }
}

}  // namespace shell
