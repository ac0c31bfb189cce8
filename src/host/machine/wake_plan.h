// When a real-time host's yield wakes: what the game read between two
// yields decides what the next one waits for, so a loop that polls only
// keys sleeps until a key comes, and one that polls the retrace flag wakes
// at its edges. Shared by the window and the browser page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace host {

class WakePlan {
 public:
  static constexpr int64_t kNsPerMs = 1'000'000;
  // A yield wakes for input at once; without input it sleeps at most this.
  static constexpr int64_t kLongestSleepNs = 100 * kNsPerMs;
  // How late a wake-up for the retrace may come and still see it.
  static constexpr int64_t kLateRetraceNs = 5 * kNsPerMs;
  // How often a game that waits for the sound queue looks again.
  static constexpr int64_t kQueuePollNs = 5 * kNsPerMs;

  void RunTimeRead() { retrace_ = true; }  // the retrace flag
  void TimeOfDayRead() { clock_ = true; }
  void QueueRead() { queue_ = true; }

  // The next moment at which an answer read since the last yield can
  // change, or one of the host's own moments `dueNs` comes (those not after
  // nowNs are passed over).
  int64_t NextNs(int64_t nowNs, int64_t dayNs, std::initializer_list<int64_t> dueNs) const;

  // True when `wakeNs`, the next moment after nowNs, is an edge of the
  // retrace flag the game has read since the last yield.
  bool ForRetraceEdge(int64_t nowNs, int64_t wakeNs) const;

  // Starts the wait for `wakeNs`: true when it is for the retrace's start.
  bool Begin(int64_t wakeNs);

  // A busy computer may wake the host after the short retrace has passed;
  // the game, polling for it, then sees the moment it began, a little late,
  // rather than lose a frame.
  static int64_t SeenNs(bool forRetrace, int64_t wakeNs, int64_t nowNs) {
    return forRetrace && nowNs > wakeNs && nowNs - wakeNs < kLateRetraceNs ? wakeNs : nowNs;
  }

 private:
  bool retrace_ = true;
  bool clock_ = true;
  bool queue_ = false;
};

// A host whose every wake-up is dear (a browser tab wakes through its event
// loop, its scheduler and its other threads) sleeps at most once a display
// frame. Between those wake-ups the game's clocks run behind the real one
// and then catch up at full speed, each yield returning at the very moment
// it waited for, so the game sees every retrace and tick it would have seen
// waking for each, only up to a frame later.
class FrameWakes {
 public:
  static constexpr int64_t kFrameNs = 1'000'000'000 / 60;
  // Further behind than this (a busy computer, a timer the browser held
  // back), the game's clocks jump to the real one, as on a PC too slow.
  static constexpr int64_t kMostBehindNs = 3 * kFrameNs;

  // Until when a yield that waits for `wakeNs` sleeps, once the real clock
  // has not yet reached it.
  int64_t SleepUntilNs(int64_t wakeNs) const { return std::max(wakeNs, lastWakeNs_ + kFrameNs); }
  void Woke(int64_t realNs) { lastWakeNs_ = realNs; }

  // The moment a yield that waited for `wakeNs` returns at, with the real
  // clock at `realNs`: that moment once the clock has passed it; the clock
  // when input came sooner or the game has fallen too far behind.
  static int64_t SeenNs(int64_t wakeNs, int64_t realNs) {
    return realNs < wakeNs || realNs - wakeNs > kMostBehindNs ? realNs : wakeNs;
  }

 private:
  int64_t lastWakeNs_ = -kFrameNs;
};

}  // namespace host
