// The PC's clocks: the VGA refresh and the timer tick, in exact integer
// nanoseconds so that every run sees the same edges.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace host::timing {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kDayNs = 86'400 * kNsPerSecond;
// The retrace bit is on for the first 1.4 ms of each refresh period.
constexpr int64_t kRetraceOnNs = 1'400'000;

// floor(x * num / den) and its ceiling, exact in 64 bits for any x as long
// as (den - 1) * num and the result fit: x is split into whole dens and a
// remainder, so no product grows past either.
int64_t MulDivFloor(int64_t x, int64_t num, int64_t den);
int64_t MulDivCeil(int64_t x, int64_t num, int64_t den);

// Start of refresh period k (70.086 Hz).
int64_t RefreshStartNs(int64_t k);
// The refresh period a moment lies in.
int64_t RefreshIndex(int64_t runNs);
bool RetraceAt(int64_t runNs);
// The first retrace edge (on or off) strictly after runNs.
int64_t NextRetraceEdgeNs(int64_t runNs);

// PC timer ticks since midnight (1193182 / 65536 per second).
int64_t TicksAt(int64_t dayNs);
// The moment (ns since midnight) at which tick number `tick` begins.
int64_t TickStartNs(int64_t tick);
// The time of day as DOS reports it, from whole ticks.
TimeOfDay TimeOfDayAt(int64_t dayNs);

// TimeOfDayAt, worked out once a tick: a frame of play reads the clock a
// hundred times or more within the same tick.
class TimeOfDayCache {
 public:
  TimeOfDay At(int64_t dayNs);

 private:
  // The reading holds for the moments [from_, to_); none at first.
  int64_t from_ = 0, to_ = 0;
  TimeOfDay reading_{};
};

}  // namespace host::timing
