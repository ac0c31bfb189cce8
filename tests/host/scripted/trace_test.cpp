/*
 * Compares the trace's float formatting with the standard library's, text for text, first on
 * chosen values and then on random bit patterns.
 */
#include "host/scripted/trace.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string ToChars(float value) {
  char buf[64];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // float. It adds no terminating zero, so the string is cut at end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

// The trace's numbers must read the same in every build, also where the
// standard library has no to_chars for floats.
TEST(HostTrace, WritesFloatsExactlyAsToCharsDoes) {
  const float cases[] = {0.0f,
                         -0.0f,
                         1.0f,
                         0.1f,
                         0.0001f,
                         0.001f,
                         123456.0f,
                         1e5f,
                         1e6f,
                         1e7f,
                         1.5e-7f,
                         3.14159f,
                         -2.5f,
                         16777216.0f,
                         1e-45f,
                         3.4028235e38f,
                         0.05493164f,
                         54.92549f,
                         1234567.0f,
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::infinity()};
  for (float v : cases) EXPECT_EQ(host::FormatFloat(v), ToChars(v)) << ToChars(v);
  // The fixed seed gives the same patterns in each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 200'000; ++i) {
    // Random bits, rather than random values, reach all exponents, tiny denormals included.
    const uint32_t bits = random();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isnan(v)) continue;
    ASSERT_EQ(host::FormatFloat(v), ToChars(v)) << "bits " << bits;
  }
}

}  // namespace
