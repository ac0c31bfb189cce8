// The game's sin and cos against the exact values, computed here in long
// double from their series: the float forms correctly rounded, the double
// forms within one unit in the last place, and the sprite turner's tables
// as the exact values round.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// sin (or cos) of x, |x| < 50, to about 1e-18 relative: reduced by pi/2
// in long double, pi/2 taken as three doubles (33, 33 and 53 bits, from
// 300-bit arithmetic) so that n times each is exact, then the series.
long double Exact(long double x, bool cosine) {
  const long double halfPi[] = {0x1.921fb544p+0, 0x1.0b4611a6p-34, 0x1.3198a2e037073p-69};
  const long double n = std::nearbyint(x / (halfPi[0] + halfPi[1]));
  const long double r = ((x - n * halfPi[0]) - n * halfPi[1]) - n * halfPi[2];
  int quarter = static_cast<int>(static_cast<int64_t>(n) & 3);
  if (cosine) quarter = (quarter + 1) & 3;
  // sin r when quarter is even, cos r when odd; negated from the second on.
  const bool useCos = quarter & 1;
  long double term = useCos ? 1.0L : r, sum = 0.0L;
  for (int k = useCos ? 0 : 1; k < 60; k += 2) {
    sum += term;
    term *= -r * r / ((k + 1) * (k + 2));
  }
  return quarter >= 2 ? -sum : sum;
}

// The distance of a from b in units of the last place of b's type.
template <typename T>
long double Ulps(T a, long double b) {
  const long double ulp = std::nextafter(static_cast<T>(b), std::numeric_limits<T>::infinity()) -
                          static_cast<T>(b);
  return std::fabs(static_cast<long double>(a) - b) / ulp;
}

TEST(Trig, TheCarsSixteenHeadingsAreCorrectlyRounded) {
  // As the car turns them: 22.5 degrees a step, with its own pi.
  const volatile float pi = 3.14159f;
  for (int heading = 1; heading <= 16; ++heading) {
    const float angle = static_cast<float>(heading - 1) * 22.5f * pi / 180.0f;
    EXPECT_EQ(std::sin(angle), static_cast<float>(Exact(angle, false))) << heading;
    EXPECT_EQ(std::cos(angle), static_cast<float>(Exact(angle, true))) << heading;
  }
}

TEST(Trig, FloatsAreCorrectlyRoundedAcrossTwoTurns) {
  int checked = 0;
  for (float x = -12.5f; x < 12.5f; x += 0.00123f) {
    for (const bool cosine : {false, true}) {
      const long double exact = Exact(x, cosine);
      const float got = cosine ? std::cos(x) : std::sin(x);
      // Within a hair of halfway between two floats either is right.
      if (Ulps(got, exact) > 0.5L + 1e-6L) {
        ADD_FAILURE() << (cosine ? "cos " : "sin ") << x << ": " << Ulps(got, exact) << " ulps";
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 40000);
}

TEST(Trig, DoublesAreWithinOneUnitInTheLastPlace) {
  for (double x = -40.0; x < 40.0; x += 0.000987654321) {
    ASSERT_LT(Ulps(std::sin(x), Exact(x, false)), 1.0L) << "sin " << x;
    ASSERT_LT(Ulps(std::cos(x), Exact(x, true)), 1.0L) << "cos " << x;
  }
}

TEST(Trig, TheSpriteTurnersTablesRoundAsTheExactValues) {
  const volatile double pi = 3.14159265358979323846;
  for (int a = 0; a < 360; ++a) {
    const double radians = a * pi / 180.0;
    EXPECT_EQ(std::lround(256.0 * std::sin(radians)), std::lround(256.0L * Exact(radians, false)))
        << a;
    EXPECT_EQ(std::lround(256.0 * std::cos(radians)), std::lround(256.0L * Exact(radians, true)))
        << a;
  }
}

TEST(Trig, KeepsTheSignOfZeroAndGivesNanForInfinities) {
  EXPECT_TRUE(std::signbit(std::sin(-0.0)));
  EXPECT_EQ(std::cos(-0.0), 1.0);
  EXPECT_TRUE(std::isnan(std::sin(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(std::cos(-std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(std::sin(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
