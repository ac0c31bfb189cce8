// The cost of one frame of play: the worst case the game can reach (every
// particle slot used, all 32 enemies, three grenades and the mine going off,
// all on screen), and how the cost grows with the particles.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/enemies.h"
#include "actors/grenades.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "font/text.h"
#include "host/tape/recorder.h"
#include "host/testing/testing.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/settings.h"
#include "shell/frame_step.h"
#include "world/map.h"

namespace {

// Everything a frame step changes, so that each timed run of frames starts alike.
struct GameState {
  std::array<actors::Enemy, actors::kEnemyCount + 1> enemies;
  actors::Enemy car;
  std::array<int16_t, actors::kEnemyCount + 1> grenadeAim;
  int16_t particleCount;
  std::array<int16_t, actors::kMaxParticles + 1> timer, direction, x, y, sprite;
  uint32_t randomState;
  int16_t frameCount, animPhase;

  void Save() {
    enemies = actors::enemies;
    car = actors::car;
    grenadeAim = actors::grenadeAim;
    particleCount = actors::particleCount;
    timer = actors::particleTimer;
    direction = actors::particleDirection;
    x = actors::particleX;
    y = actors::particleY;
    sprite = actors::particleSprite;
    randomState = actors::randomState;
    frameCount = shell::frameCount;
    animPhase = shell::animPhase;
  }
  void Restore() const {
    actors::enemies = enemies;
    actors::car = car;
    actors::grenadeAim = grenadeAim;
    actors::particleCount = particleCount;
    actors::particleTimer = timer;
    actors::particleDirection = direction;
    actors::particleX = x;
    actors::particleY = y;
    actors::particleSprite = sprite;
    actors::randomState = randomState;
    shell::frameCount = frameCount;
    shell::animPhase = animPhase;
  }
};

int SpriteArea(int number) {
  const int32_t pos = platform::RecordPos(platform::spriteIndex, number);
  return platform::RecordWidth(platform::spriteSheet, pos) *
         platform::RecordHeight(platform::spriteSheet, pos);
}

// A city game with `particles` resting particles (on the screen or all
// beyond it) and, when `busy`, every enemy and weapon on screen. Returns the
// bytes the frame's drawing writes (tiles, sprites, page copy).
int64_t SetUpGame(int particles, bool onScreen, bool busy) {
  host::testing::MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  setup.stopAfterMs = 1'000'000'000;
  host::testing::StartMachine(setup);
  font::LoadFont();
  platform::SetVgaMode();
  platform::CreateBackPage();
  shell::scenario = 1;
  scene::ScenarioSetup();  // car at (180, 60): the camera shows x 20..339, y 0..199

  int64_t bytes = 2 * 64000;  // the tiles and the page copy
  for (int p = 1; p <= particles; ++p) {
    actors::particleTimer[p] = 0;
    actors::particleDirection[p] = 0;
    actors::particleX[p] = static_cast<int16_t>(20 + (p * 7) % 290);
    actors::particleY[p] = static_cast<int16_t>(onScreen ? (p * 13) % 170 : 260 + (p * 13) % 40);
    actors::particleSprite[p] = static_cast<int16_t>(22 + p % 2);
    if (onScreen) bytes += SpriteArea(actors::particleSprite[p]);
  }
  actors::particleCount = static_cast<int16_t>(particles);

  if (busy) {
    for (int i = 1; i <= actors::kEnemyCount; ++i) {
      actors::Enemy& e = actors::enemies[i];
      e.x = static_cast<int16_t>(40 + ((i - 1) % 8) * 34);
      e.y = static_cast<int16_t>(90 + ((i - 1) / 8) * 24);
      e.sprite = 7;
      bytes += 400;
    }
    for (int i = 15; i <= 17; ++i) {  // three grenades lying, about to explode
      actors::Enemy& e = actors::enemies[i];
      e.bombActive = -1;
      e.fuse = 13;
      e.blastFrame = 0;
      e.bombX = static_cast<int16_t>(e.x - 10);
      e.bombY = static_cast<int16_t>(e.y - 30);
      actors::grenadeAim[i] = 1;
      bytes += 400;
    }
    actors::mineLocked = -1;  // the mine in its first blast frame among the enemies
    actors::mineTriggered = -1;
    actors::mineBlast = 0;
    actors::mineX = 150;
    actors::mineY = 130;
    bytes += 400;
  }
  bytes += 2 * 400;  // car and hero
  return bytes;
}

// Frames played one after the other from the saved state before it is put
// back: the grenades' and the mine's blasts last five frames, so each of
// these four is as busy as the first.
constexpr int kFramesTimedTogether = 4;

void RunFrames(benchmark::State& state, int particles, bool onScreen, bool busy,
               bool recorded = false) {
  const int64_t bytes = SetUpGame(particles, onScreen, busy);
  host::tape::Recorder recorder;
  if (recorded && recorder.Open("/dev/null", "bench")) host::tape::recorder = &recorder;
  GameState start;
  start.Save();
  for (auto _ : state) {
    start.Restore();
    // The clock is read once for a run of frames, not around each: reading
    // it (and pausing the benchmark's own timers) costs a tenth of a frame.
    const auto begin = std::chrono::steady_clock::now();
    for (int f = 0; f < kFramesTimedTogether; ++f) {
      shell::FrameStep();
      benchmark::DoNotOptimize(platform::ScreenSeg()[0]);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(took.count() / kFramesTimedTogether);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  host::tape::recorder = nullptr;
  host::testing::StopMachine();
}

void BM_WorstCaseFrame(benchmark::State& state) {
  RunFrames(state, actors::kMaxParticles, true, true);
}
BENCHMARK(BM_WorstCaseFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same frames with --record on: every answer passes the recorder.
void BM_WorstCaseFrameRecorded(benchmark::State& state) {
  RunFrames(state, actors::kMaxParticles, true, true, true);
}
BENCHMARK(BM_WorstCaseFrameRecorded)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The yardstick: a plain copy of as many bytes as the worst frame writes.
void BM_CopyOfWorstCaseBytes(benchmark::State& state) {
  const int64_t bytes = SetUpGame(actors::kMaxParticles, true, true);
  host::testing::StopMachine();
  std::vector<uint8_t> from(static_cast<size_t>(bytes), 7), to(static_cast<size_t>(bytes));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyOfWorstCaseBytes)->Unit(benchmark::kMicrosecond);

void BM_FrameByParticles(benchmark::State& state) {
  RunFrames(state, static_cast<int>(state.range(0)), state.range(1) != 0, false);
}
BENCHMARK(BM_FrameByParticles)
    ->ArgNames({"particles", "onScreen"})
    ->ArgsProduct({{0, 250, 500, 750, 1000, 1250, 1500}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The particles' own pass alone, all of them resting beyond the screen: what
// one off-screen particle costs a frame, without the noise of the rest.
void BM_OffScreenParticlePass(benchmark::State& state) {
  SetUpGame(static_cast<int>(state.range(0)), false, false);
  world::CenterCamera();
  for (auto _ : state) {
    actors::UpdateParticles();
    benchmark::ClobberMemory();
  }
  state.counters["perParticle"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  host::testing::StopMachine();
}
BENCHMARK(BM_OffScreenParticlePass)->Arg(1500)->Unit(benchmark::kMicrosecond);

// Prints, after the usual table, the worst frame's time against the copy's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the medians stand for the runs.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The whole name: BM_WorstCaseFrameRecorded is not the frame compared.
      const std::string& name = run.run_name.function_name;
      if (name == "BM_WorstCaseFrame") frameUs_ = run.GetAdjustedRealTime();
      if (name == "BM_CopyOfWorstCaseBytes") copyUs_ = run.GetAdjustedRealTime();
      if (name == "BM_OffScreenParticlePass") offScreenUs_ = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (frameUs_ > 0 && copyUs_ > 0)
      std::printf("worst-case frame %.1f us = %.2f times the copy of its bytes (%.1f us)\n",
                  frameUs_, frameUs_ / copyUs_, copyUs_);
    if (offScreenUs_ > 0)
      std::printf("an off-screen particle costs %.2f ns a frame\n",
                  offScreenUs_ * 1000.0 / actors::kMaxParticles);
  }

 private:
  double frameUs_ = 0, copyUs_ = 0, offScreenUs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
