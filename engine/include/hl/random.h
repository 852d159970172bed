// A small seeded random generator and its draws, the same on every platform, compiler and
// standard library: xoshiro256** seeded through splitmix64, whole numbers in a range by
// Lemire's multiply-and-reject (no bias), floats from the generator's top bits. Random play and
// anything else that must replay from its seed use it, never the standard distributions, whose
// results the C++ standard leaves to each library.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace hl {

// One step of splitmix64: advances `state` and returns the next 64 bits of its sequence.
inline std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

class Random {
 public:
  // Every seed, 0 included, gives a full state: splitmix64 spreads it over the four words.
  explicit Random(std::uint64_t seed) {
    for (auto& word : s_) word = splitmix64(seed);
  }

  // The next 64 bits (xoshiro256**).
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // The top 32 bits of the next draw (the best bits of xoshiro256**).
  std::uint32_t next32() { return static_cast<std::uint32_t>(next() >> 32); }

  // Uniform in [0, n), every value equally likely; n = 0 gives 0.
  std::uint64_t below(std::uint64_t n) {
    if (n <= 0xffffffffull) return below32(static_cast<std::uint32_t>(n));
    // Wider ranges: the bits of the next power of two, drawn again while out of range.
    const std::uint64_t mask = ~0ull >> std::countl_zero(n - 1);
    std::uint64_t x = next() & mask;
    while (x >= n) x = next() & mask;
    return x;
  }

  // Uniform in [lo, hi], both ends included; hi below lo gives lo.
  int between(int lo, int hi) {
    if (hi <= lo) return lo;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    return static_cast<int>(lo + static_cast<std::int64_t>(below(span)));
  }

  // A uniform index into `size` elements (0 when there are none).
  std::size_t index(std::size_t size) { return static_cast<std::size_t>(below(size)); }

  // Uniform in [0, 1): the top 53 bits, exactly representable.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Uniform in [lo, hi) (lo when hi is not above lo). One correctly rounded multiply-add, so the
  // result is the same whether or not a compiler would fuse the two operations.
  float uniform(float lo, float hi) {
    if (!(hi > lo)) return lo;
    const float u = static_cast<float>(next() >> 40) * 0x1.0p-24f;
    const float x = std::fma(hi - lo, u, lo);
    return x < hi ? x : std::nextafter(hi, lo);
  }

  // An index drawn in proportion to `weights` (negative weights count as 0); 0 when they sum to 0.
  std::size_t weighted(std::span<const int> weights) {
    std::uint64_t total = 0;
    for (int w : weights) total += weight(w);
    if (total == 0) return 0;
    std::uint64_t r = below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (r < weight(weights[i])) return i;
      r -= weight(weights[i]);
    }
    return weights.size() - 1;  // not reached: r < total
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t weight(int w) { return w > 0 ? static_cast<std::uint64_t>(w) : 0u; }

  // Lemire's method: the high word of a 32x32-bit product lands in [0, n); draws whose low
  // word falls below 2^32 mod n would make some values likelier than others, so they are
  // thrown away (rarely: fewer than n in 2^32).
  std::uint32_t below32(std::uint32_t n) {
    std::uint64_t m = static_cast<std::uint64_t>(next32()) * n;
    auto low = static_cast<std::uint32_t>(m);
    if (low < n) {
      const std::uint32_t threshold = (0u - n) % n;
      while (low < threshold) {
        m = static_cast<std::uint64_t>(next32()) * n;
        low = static_cast<std::uint32_t>(m);
      }
    }
    return static_cast<std::uint32_t>(m >> 32);
  }

  std::uint64_t s_[4];
};

}  // namespace hl
