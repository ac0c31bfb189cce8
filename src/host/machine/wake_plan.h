// When a real-time host's yield wakes: what the game read between two
// yields decides what the next one waits for, so a loop that polls only
// keys sleeps until a key comes, and one that polls the retrace flag wakes
// at its edges. Shared by the window and the browser page.
#pragma once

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

}  // namespace host
