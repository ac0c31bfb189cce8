/*
 * Turns the reads noted since the last yield into the earliest moment worth waking for. NextNs
 * picks that moment, and Begin then clears the notes.
 */
#include "host/machine/wake_plan.h"

#include <algorithm>

#include "host/machine/timing.h"

namespace host {

int64_t WakePlan::NextNs(int64_t nowNs, int64_t dayNs, std::initializer_list<int64_t> dueNs) const {
  int64_t next = nowNs + kLongestSleepNs;
  auto consider = [&](int64_t t) {
    if (t > nowNs) next = std::min(next, t);
  };
  if (retrace_) consider(timing::NextRetraceEdgeNs(nowNs));
  if (clock_) {
    // The next tick is capped at midnight, and its distance from dayNs carries it onto nowNs's
    // scale.
    const int64_t nextTick =
        std::min(timing::TickStartNs(timing::TicksAt(dayNs) + 1), timing::kDayNs);
    consider(nowNs + (nextTick - dayNs));
  }
  if (queue_) consider(nowNs + kQueuePollNs);
  for (const int64_t t : dueNs) consider(t);
  return next;
}

// Ask before Begin, which clears retrace_.
bool WakePlan::ForRetraceEdge(int64_t nowNs, int64_t wakeNs) const {
  return retrace_ && wakeNs == timing::NextRetraceEdgeNs(nowNs);
}

bool WakePlan::Begin(int64_t wakeNs) {
  const bool forRetrace = retrace_ && timing::RetraceAt(wakeNs);
  retrace_ = clock_ = queue_ = false;
  return forRetrace;
}

}  // namespace host
