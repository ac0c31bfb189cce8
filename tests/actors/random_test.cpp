#include "actors/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "host/testing/testing.h"
#include "shared/clock.h"

namespace {

using actors::RandomBelow;
using actors::randomState;
using actors::RandomUnit;

TEST(ActorsRandom, StartsFrom327680WithTheKnownFirstValues) {
  randomState = 327680;
  struct Draw {
    uint32_t state;
    float value;
  };
  const Draw draws[] = {
      {11837123, 0.7055475115776062f},
      {8949370, 0.5334240198135376f},
      {9722709, 0.5795186161994934f},
  };
  for (const Draw& d : draws) {
    EXPECT_EQ(RandomUnit(), d.value);
    EXPECT_EQ(randomState, d.state);
  }
}

TEST(ActorsRandom, KeepsTheStateWithin24Bits) {
  randomState = 0xFFFFFF;
  for (int k = 0; k < 1000; ++k) {
    const float u = RandomUnit();
    ASSERT_LT(randomState, 1u << 24);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(ActorsRandom, BelowNeverReachesNEvenForTheLargestUnits) {
  // States whose successor is 2^24 - 1, 2^24 - 2 and 2^24 - 16: the units
  // closest to 1 that the generator can produce.
  const uint32_t beforeLargest[] = {12895468, 12293015, 3858673};
  const int16_t limits[] = {2, 3, 8, 15, 19, 1000, 32767};
  for (uint32_t before : beforeLargest) {
    for (int16_t n : limits) {
      randomState = before;
      EXPECT_EQ(RandomBelow(n), n - 1) << "n " << n << " state " << before;
    }
  }
}

TEST(ActorsRandom, BelowGivesEveryValueOfTheRangeAboutEquallyOften) {
  randomState = 327680;
  std::array<int, 8> counts{};
  constexpr int kDraws = 80000;
  for (int k = 0; k < kDraws; ++k) {
    const int16_t r = RandomBelow(8);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 8);
    ++counts[r];
  }
  for (int r = 0; r < 8; ++r) {
    EXPECT_NEAR(counts[r], kDraws / 8, kDraws / 80) << "value " << r;
  }
}

TEST(ActorsRandom, BelowIsTheFloorOfNTimesTheUnit) {
  // Spread over the whole state range, with limits of both signs and the
  // extremes of 16 bits, where the product leaves 32 bits.
  const int16_t limits[] = {-32768, -1000, -39, -5, -1, 0, 1, 2, 3, 5, 8, 15, 19, 39, 1000, 32767};
  for (uint32_t state = 0; state < (1u << 24); state += 251) {
    for (int16_t n : limits) {
      randomState = state;
      const double expected = std::floor(n * static_cast<double>(RandomUnit()));
      randomState = state;
      ASSERT_EQ(RandomBelow(n), expected) << "n " << n << " state " << state;
    }
  }
}

TEST(ActorsRandom, BelowOfStateZeroIsZero) {
  // The successor of this state is 0.
  randomState = 13497921;
  EXPECT_EQ(RandomBelow(19), 0);
  EXPECT_EQ(randomState, 0u);
}

class ActorsReseed : public ::testing::Test {
 protected:
  void TearDown() override { host::testing::StopMachine(); }
};

TEST_F(ActorsReseed, PutsTheFoldedClockIntoBits8To23AndKeepsTheLowByte) {
  struct Case {
    const char* clock;
    float reading;
    uint32_t foldedHigh;  // the upper 32 bits of the reading as a double, halves XORed
  };
  const Case cases[] = {
      // The clock moves in timer ticks: readings fall on the ticks' hundredths.
      {"12:00:00.00", 43200.05f, 0x58E4},  // upper bits 40E51801
      {"00:00:01.00", 0.98f, 0x63C6},      // upper bits 3FEF5C29
      {"23:59:59.99", 86399.99f, 0x570A},  // upper bits 40F517FF
      {"00:00:00.00", 0.0f, 0x0000},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(host::testing::StartMachine({.clock = c.clock}), "");
    ASSERT_EQ(shell::ClockSeconds(), c.reading) << c.clock;
    randomState = 0xABCD5A;
    actors::ReseedFromClock();
    EXPECT_EQ(randomState, c.foldedHigh << 8 | 0x5A) << c.clock;
  }
}

TEST_F(ActorsReseed, DrawsWithinOneClockStepAreRelatedButNotEqual) {
  ASSERT_EQ(host::testing::StartMachine({}), "");
  randomState = 327680;
  actors::ReseedFromClock();
  const uint32_t firstSeed = randomState;
  const float first = RandomUnit();
  actors::ReseedFromClock();
  // The same clock reading sets the same upper bits; the low byte moved on.
  EXPECT_EQ(randomState & 0xFFFF00, firstSeed & 0xFFFF00);
  EXPECT_NE(randomState, firstSeed);
  EXPECT_NE(RandomUnit(), first);
}

}  // namespace
