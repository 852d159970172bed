// The seeded generator replays a seed the same everywhere, and its draws are uniform.
#include "hl/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace hl {
namespace {

// Published first outputs of splitmix64 from state 0, and xoshiro256** draws, ranges and weights
// for fixed seeds as a second, independent implementation of the same algorithms gives them. A
// seed in a soak report must replay these on any platform: if this fails, every recorded seed
// plays a different game.
TEST(Random, ReplaysKnownSequences) {
  std::uint64_t state = 0;
  EXPECT_EQ(splitmix64(state), 0xe220a8397b1dcdafull);
  EXPECT_EQ(splitmix64(state), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(splitmix64(state), 0x06c45d188009454full);

  Random one(1);
  for (std::uint64_t want :
       {0xb3f2af6d0fc710c5ull, 0x853b559647364ceaull, 0x92f89756082a4514ull, 0x642e1c7bc266a3a7ull})
    EXPECT_EQ(one.next(), want);

  Random r(20261223);
  std::vector<int> frames, picks, wide;
  for (int i = 0; i < 6; ++i) frames.push_back(r.between(1, 90));
  const int weights[] = {50, 30, 5, 5, 10};
  for (int i = 0; i < 10; ++i) picks.push_back(static_cast<int>(r.weighted(weights)));
  for (int i = 0; i < 3; ++i) wide.push_back(r.between(-1000000, 1000000));
  EXPECT_EQ(frames, (std::vector<int>{78, 6, 54, 68, 17, 60}));
  EXPECT_EQ(picks, (std::vector<int>{4, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(wide, (std::vector<int>{-469257, 690804, 515228}));
  EXPECT_EQ(r.uniform(-25, 25), -11.268350601196289f);
  EXPECT_EQ(r.uniform(-25, 25), -1.0833173990249634f);
  EXPECT_EQ(r.uniform(-25, 25), -9.815329551696777f);
}

TEST(Random, WholeNumbersStayInTheirRangeAndReachEveryValue) {
  struct Case {
    int lo, hi;
    int reach;  // every value is seen when the range is this small
  } cases[] = {
      {1, 90, 90},            // the monkey's frames after an action
      {-3, -3, 1},            // a range of one value
      {0, 1, 2},              // a coin toss
      {INT_MIN, INT_MAX, 0},  // the whole of int: a span of 2^32, one past the 32-bit method
      {INT_MIN, INT_MIN + 2, 3},
      {INT_MAX - 2, INT_MAX, 3},
  };
  Random r(5);
  for (const auto& c : cases) {
    std::vector<bool> seen(c.reach, false);
    for (int i = 0; i < 2000; ++i) {
      const int v = r.between(c.lo, c.hi);
      ASSERT_GE(v, c.lo) << c.lo << ".." << c.hi;
      ASSERT_LE(v, c.hi) << c.lo << ".." << c.hi;
      if (c.reach) seen[static_cast<std::size_t>(static_cast<std::int64_t>(v) - c.lo)] = true;
    }
    for (int i = 0; i < c.reach; ++i) EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << c.lo + i;
  }
  EXPECT_EQ(r.between(5, 2), 5) << "an empty range gives its low end";
  EXPECT_EQ(r.below(0), 0u);
  EXPECT_EQ(r.index(0), 0u);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(r.below((1ull << 40) + 3), (1ull << 40) + 3);
}

// With n = 3·2^30 a plain remainder makes the lowest third twice as likely as the rest, and a
// plain multiply-and-shift makes every third value twice as likely; the rejection step removes
// both biases.
TEST(Random, RangesHaveNoBias) {
  constexpr std::uint64_t n = 3ull << 30;
  constexpr int draws = 30000;
  Random r(11);
  int low_third = 0, every_third = 0;
  for (int i = 0; i < draws; ++i) {
    const std::uint64_t v = r.below(n);
    ASSERT_LT(v, n);
    low_third += v < (1ull << 30);
    every_third += v % 3 == 0;
  }
  // One third each, within about seven standard deviations (0.0027).
  EXPECT_NEAR(low_third / double(draws), 1.0 / 3, 0.02);
  EXPECT_NEAR(every_third / double(draws), 1.0 / 3, 0.02);
}

TEST(Random, WeightsChooseInProportionAndNeverAZeroWeight) {
  Random r(3);
  const int weights[] = {50, 0, 30, -4, 20};
  int count[5] = {};
  constexpr int draws = 20000;
  for (int i = 0; i < draws; ++i) ++count[r.weighted(weights)];
  EXPECT_EQ(count[1], 0);
  EXPECT_EQ(count[3], 0) << "a negative weight counts as 0";
  EXPECT_NEAR(count[0] / double(draws), 0.5, 0.02);
  EXPECT_NEAR(count[2] / double(draws), 0.3, 0.02);
  EXPECT_NEAR(count[4] / double(draws), 0.2, 0.02);
  const int none[] = {0, 0};
  EXPECT_EQ(r.weighted(none), 0u);
}

TEST(Random, FloatsStayBelowTheirHighEnd) {
  Random r(9);
  // A range one float wide: rounding up to the high end is turned back to the last value below it.
  const float one_up = std::nextafter(1.0f, 2.0f);
  double sum = 0;
  for (int i = 0; i < 5000; ++i) {
    const float v = r.uniform(-2.0f, 6.0f);
    ASSERT_GE(v, -2.0f);
    ASSERT_LT(v, 6.0f);
    sum += v;
    ASSERT_EQ(r.uniform(1.0f, one_up), 1.0f);
    const double u = r.unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_NEAR(sum / 5000, 2.0, 0.1);
  EXPECT_EQ(r.uniform(3.0f, 3.0f), 3.0f);
  EXPECT_EQ(r.uniform(3.0f, 1.0f), 3.0f);
}

}  // namespace
}  // namespace hl
