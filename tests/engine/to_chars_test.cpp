// Floats and doubles written as the shortest text that reads back as the same value, as
// std::to_chars writes them, by the printf-based writer that stands in for it where the
// standard library lacks it (the web build's).
#include "hl/to_chars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "hl/random.h"

namespace {

template <class T>
std::string shortest(T v) {
  char text[400];
  auto [end, ec] = hl::shortest_to_chars(text, text + sizeof text, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(text, end);
}

TEST(ShortestText, IsWhatStdToCharsWrites) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct FloatCase {
    float value;
    const char* text;
  } floats[] = {
      {0.3f, "0.3"},
      {1.0f / 3.0f, "0.33333334"},
      {1234.5678f, "1234.5677"},  // the float nearest 1234.5678 reads back from this
      {123456.0f, "123456"},
      {441969967104.0f, "441969967104"},  // a whole number: its exact digits, not zeros
      {1e-45f, "1e-45"},                  // the least float: scientific is shorter
      {2.5e-8f, "2.5e-08"},               // the exponent has two digits at least
      {FLT_MAX, "3.4028235e+38"},
      {std::ldexp(1.0f, -96), "1.2621775e-29"},  // at a power of two, the text above the nearest
      {std::ldexp(1.0f, 90), "1.2379401e+27"},
      {-0.0f, "-0"},
      {-inf, "-inf"},
  };
  for (const auto& c : floats) EXPECT_EQ(shortest(c.value), c.text) << c.text;
  struct DoubleCase {
    double value;
    const char* text;
  } doubles[] = {
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100"},   // fixed wins a tie of length
      {1e5, "1e+05"},   // scientific is shorter
      {1e22, "1e+22"},  // a whole number whose fixed text would be longer
      {0.001, "0.001"},
      {1e-5, "1e-05"},
      {-1.5, "-1.5"},
      {16777217.0, "16777217"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {std::ldexp(1.0, -1017), "7.120236347223045e-307"},  // at a power of two
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : doubles) EXPECT_EQ(shortest(c.value), c.text) << c.text;
}

TEST(ShortestText, ReadsBackAsTheSameBits) {
  hl::Random random(5);
  for (int i = 0; i < 5000; ++i) {
    const auto bits32 = random.next32();
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    if (std::isfinite(f)) {
      EXPECT_EQ(std::strtof(shortest(f).c_str(), nullptr), f) << shortest(f);
    }
    const auto bits64 = random.next();
    double d;
    std::memcpy(&d, &bits64, sizeof d);
    if (std::isfinite(d)) {
      EXPECT_EQ(std::strtod(shortest(d).c_str(), nullptr), d) << shortest(d);
    }
  }
}

TEST(ShortestText, TooSmallABufferIsReportedAndLeftAlone) {
  char text[4] = {'x', 'x', 'x', 'x'};
  auto [end, ec] = hl::shortest_to_chars(text, text + sizeof text, 0.33333334f);
  EXPECT_EQ(ec, std::errc::value_too_large);
  EXPECT_EQ(end, text + sizeof text);
  EXPECT_EQ(std::string(text, sizeof text), "xxxx");
}

}  // namespace
