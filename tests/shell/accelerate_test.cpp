/*
 * Checks what one acceleration pass does to the car's velocity at each of the sixteen headings.
 * The pass works on the shared globals carHeading, carVelX and carVelY, so a helper sets them,
 * runs the pass and hands back the result. A case table covers the directions and the limits of 7,
 * a sweep over -7..7 pins down the braking, and the last test lets the globals carry over from
 * pass to pass.
 */
#include <gtest/gtest.h>

#include "shared/enemy.h"
#include "shell/play_loop.h"

namespace {

using actors::carHeading;
using actors::carVelX;
using actors::carVelY;

struct Velocity {
  int16_t x, y;
};

Velocity AccelerateFrom(int16_t heading, Velocity v) {
  carHeading = heading;
  carVelX = v.x;
  carVelY = v.y;
  shell::Accelerate();
  return {carVelX, carVelY};
}

TEST(ShellAccelerate, ChangesTheVelocityByTheRulesOfEachHeading) {
  struct Case {
    int16_t heading;
    Velocity before, after;
  };
  const Case cases[] = {
      {1, {0, 0}, {0, -2}},    // up: y - 2, brake x
      {1, {4, 3}, {2, 1}},     //
      {2, {0, 0}, {2, -2}},    // up-right: y - 2, x + 2
      {3, {1, 1}, {3, -1}},    //
      {4, {6, -6}, {7, -7}},   // clamped at the limits
      {5, {0, 0}, {2, 0}},     // right: x + 2, brake y
      {5, {0, -3}, {2, -1}},   //
      {6, {0, 0}, {2, 2}},     // down-right
      {7, {-7, 7}, {-5, 7}},   //
      {8, {7, 7}, {7, 7}},     //
      {9, {0, 0}, {0, 2}},     // down: y + 2, brake x
      {9, {-4, 0}, {-2, 2}},   //
      {10, {0, 0}, {-2, 2}},   // down-left
      {11, {3, -3}, {1, -1}},  //
      {12, {-6, 6}, {-7, 7}},  //
      {13, {0, 0}, {-2, 0}},   // left: x - 2, brake y
      {13, {0, 5}, {-2, 3}},   //
      {14, {0, 0}, {-2, -2}},  // up-left
      {15, {-7, -7}, {-7, -7}}, {16, {2, 2}, {0, 0}},
  };
  for (const Case& c : cases) {
    const Velocity v = AccelerateFrom(c.heading, c.before);
    EXPECT_EQ(v.x, c.after.x) << "heading " << c.heading << " from " << c.before.x << ","
                              << c.before.y;
    EXPECT_EQ(v.y, c.after.y) << "heading " << c.heading << " from " << c.before.x << ","
                              << c.before.y;
  }
}

// The table fits two checks in a row: add 2 to a negative value, then take 2 from a positive one.
// So -1 becomes 1 and then -1 again, 1 becomes -1, and 2 becomes 0. With the checks the other way
// round, 1 would end at 1.
TEST(ShellAccelerate, BrakesInTwoStepsSoOddVelocitiesOvershoot) {
  // The braked component for every start value -7..7.
  const int16_t braked[15] = {-5, -4, -3, -2, -1, 0, -1, 0, -1, 0, 1, 2, 3, 4, 5};
  for (int16_t v = -7; v <= 7; ++v) {
    EXPECT_EQ(AccelerateFrom(1, {v, 0}).x, braked[v + 7]) << "x at heading 1 from " << v;
    EXPECT_EQ(AccelerateFrom(9, {v, 0}).x, braked[v + 7]) << "x at heading 9 from " << v;
    EXPECT_EQ(AccelerateFrom(5, {0, v}).y, braked[v + 7]) << "y at heading 5 from " << v;
    EXPECT_EQ(AccelerateFrom(13, {0, v}).y, braked[v + 7]) << "y at heading 13 from " << v;
  }
}

TEST(ShellAccelerate, ReachesTheLimitsFromRestInFourPasses) {
  carHeading = 2;
  carVelX = 0;
  carVelY = 0;
  // The fourth pass would give 6 + 2 = 8 and is cut to 7; the two after it show that the limit
  // holds.
  const Velocity expected[] = {{2, -2}, {4, -4}, {6, -6}, {7, -7}, {7, -7}, {7, -7}};
  for (const Velocity& e : expected) {
    shell::Accelerate();
    EXPECT_EQ(carVelX, e.x);
    EXPECT_EQ(carVelY, e.y);
  }
}

}  // namespace
