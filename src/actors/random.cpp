#include "actors/random.h"

#include <cstdint>
#include <cstring>

#include "shared/clock.h"

namespace actors {
namespace {

constexpr uint32_t kStateMask = 0xFFFFFF;  // the state is 24 bits wide
constexpr uint32_t kMultiplier = 16598013;
constexpr uint32_t kIncrement = 12820163;
constexpr double kStateRange = 16777216.0;

}  // namespace

float RandomUnit() {
  // 64-bit product: the 24-bit state times the multiplier needs 48 bits.
  randomState = static_cast<uint32_t>(
      (static_cast<uint64_t>(randomState) * kMultiplier + kIncrement) & kStateMask);
  return static_cast<float>(randomState / kStateRange);  // exact: 24 bits fit a float
}

int16_t RandomBelow(int16_t n) {
  RandomUnit();  // moves the state; the unit is randomState / 2^24 exactly
  // floor(n * unit): the product n * randomState is exact in 64 bits, and an
  // arithmetic shift by 24 floors, below zero too. The same value as the
  // product in double precision, without waiting on two conversions.
  return static_cast<int16_t>((int64_t{n} * randomState) >> 24);
}

void ReseedFromClock() {
  const double reading = shell::ClockSeconds();
  uint64_t bits;
  std::memcpy(&bits, &reading, sizeof bits);  // the reading's bit pattern
  const uint32_t upper = static_cast<uint32_t>(bits >> 32);
  const uint32_t folded = (upper >> 16) ^ (upper & 0xFFFF);
  randomState = (randomState & 0xFF) | (folded << 8);
}

}  // namespace actors
