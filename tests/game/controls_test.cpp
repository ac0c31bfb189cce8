// The play loop's keys in whole scripted games: the quit question, the
// pace keys and Tab, the sound key, and the frame-rate display.
#include <gtest/gtest.h>

#include <set>

#include "game/run.h"

namespace {

using namespace game_test;

// No frame step ran in [from, to).
bool FrozenBetween(const GameRun& run, double from, double to) {
  for (const Frame& f : run.frames)
    if (f.T() >= from && f.T() < to) return false;
  return true;
}

// Frames resume within a pass or two after `ms`.
bool RunningSoonAfter(const GameRun& run, double ms) {
  const Frame* f = FrameAt(run, ms);
  return f && f->T() < ms + 150;
}

TEST(GameControls, EscAsksAndOnlyNWithEscReleasedResumes) {
  const GameRun run = RunScript(TempFolder("quit"), ScriptFile("quit_and_resume.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  // Esc at 1000 asks; N at 2000 resumes.
  EXPECT_TRUE(FrozenBetween(run, 1070, 2000));
  EXPECT_TRUE(RunningSoonAfter(run, 2000));
  // Esc held from 3000; N at 3500 is not enough; Esc released at 4000 and
  // N again at 4500.
  EXPECT_TRUE(FrozenBetween(run, 3070, 4500));
  EXPECT_TRUE(RunningSoonAfter(run, 4500));
  // N and Y together at 6000: N wins, the same game goes on.
  EXPECT_TRUE(FrozenBetween(run, 5570, 6000));
  EXPECT_TRUE(RunningSoonAfter(run, 6000));
  // The same game: its enemies have walked on from the bottom of the map.
  const Frame* afterBoth = FrameAt(run, 6000);
  ASSERT_NE(afterBoth, nullptr);
  int walkedUp = 0;
  for (const auto& e : afterBoth->enemies) walkedUp += e[1] < 250;
  EXPECT_GT(walkedUp, 0);
  // Y at 7500 ends the game: nothing until the next game starts.
  EXPECT_TRUE(FrozenBetween(run, 7070, 9000));
  const Frame* next = FrameAt(run, 7070);
  ASSERT_NE(next, nullptr) << "no second game";
  EXPECT_EQ(next->Int("carX"), 180);
  EXPECT_EQ(next->Int("carY"), 60);
  EXPECT_EQ(next->Int("kills"), 0);
  EXPECT_EQ(next->Int("heroAlive"), -1);
  // Every frame of the first game had the hero alive: none was skipped.
  for (const Frame& f : run.frames) EXPECT_EQ(f.Int("heroAlive"), -1);
}

// The pace of each stretch of the game, as the speed level in the trace.
TEST(GameControls, PaceKeysTabAndTheSoundKey) {
  const GameRun run = RunScript(TempFolder("pace"), ScriptFile("pace_and_sound.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  struct Stretch {
    double from, to;
    int speedLevel;
  };
  const Stretch stretches[] = {
      {800, 1000, 5},   // normal at the start
      {1100, 1300, 4},  // keypad plus: turbo
      {1400, 1600, 4},  // plus again: still turbo
      {1700, 1900, 5},  // minus: normal
      {2000, 2200, 6},  // minus: slow
      {2300, 2500, 6},  // minus again: still slow
      {4050, 4400, 0},  // Tab: unthrottled; plus and minus do nothing
      {4500, 5600, 5},  // Tab again: normal, not slow
  };
  for (const Stretch& s : stretches) {
    int frames = 0;
    for (const Frame& f : run.frames) {
      if (f.T() < s.from || f.T() >= s.to) continue;
      ++frames;
      EXPECT_EQ(f.Int("speedLevel"), s.speedLevel) << "at " << f.T();
    }
    EXPECT_GT(frames, 0) << s.from;
  }
  // While Tab is held the game stands still; then it runs a frame per retrace.
  EXPECT_TRUE(FrozenBetween(run, 2650, 4000));
  const Frame* a = FrameAt(run, 4050);
  const Frame* b = FrameAt(run, 4350);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR((b->T() - a->T()) / (b - a), 14.27, 0.1);
  // Turbo waits for the next clock step like normal pace; slow for one or two.
  const Frame* t1 = FrameAt(run, 1100);
  const Frame* t2 = FrameAt(run, 1600);
  EXPECT_GT((t2->T() - t1->T()) / (t2 - t1), 40);

  // A held over several frames toggles the sound in each of them.
  std::vector<int> sound;
  for (const Frame& f : run.frames)
    if (f.T() >= 5000 && f.T() < 5400) sound.push_back(f.Int("soundOn"));
  ASSERT_GE(sound.size(), 4u);
  int toggles = 0;
  for (size_t k = 1; k < sound.size(); ++k) toggles += sound[k] != sound[k - 1];
  EXPECT_GE(toggles, 3);
  for (int s : sound) EXPECT_TRUE(s == 0 || s == -1);

  // The game left unthrottled: the next one runs at normal pace.
  const Frame* next = FrameAt(run, 6100);
  ASSERT_NE(next, nullptr) << "no second game";
  EXPECT_EQ(next->Int("kills"), 0);
  EXPECT_EQ(next->Int("speedLevel"), 5);
  // The sound setting is kept across games.
  EXPECT_EQ(next->Int("soundOn"), FrameAt(run, 5600)->Int("soundOn"));
}

TEST(GameControls, FrameRateDisplayCountsTheFramesOfEachInterval) {
  const GameRun run = RunScript(TempFolder("fps"), ScriptFile("fps_display.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames.front().Int("showFps"), -1);
  CheckFrameRate(run);
  std::set<int> shown;
  for (const Frame& f : run.frames) shown.insert(f.Int("fps"));
  EXPECT_GE(shown.size(), 4u);
  // About 17 frames a second at normal pace, 70 unthrottled; an interval
  // lasts from half a second to one and a half.
  const Frame* normal = FrameAt(run, 6900);
  const Frame* fast = FrameAt(run, 7950);
  ASSERT_TRUE(normal && fast);
  EXPECT_GE(normal->Int("fps"), 8);
  EXPECT_LE(normal->Int("fps"), 27);
  EXPECT_EQ(fast->Int("speedLevel"), 0);
  EXPECT_GE(fast->Int("fps"), 35);
  EXPECT_LE(fast->Int("fps"), 106);
}

}  // namespace
