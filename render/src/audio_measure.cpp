/*
 * Measures blocks of mono samples with plain arithmetic. The functions only read the span they are
 * given and keep nothing between calls, so they can be used in any order. The median frequency is
 * built from repeated single-frequency measurements, one full pass over the samples for each 20 Hz
 * step, which makes it slow on long buffers.
 */
#include "audio_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl::audio {

float peak(std::span<const float> x) {
  float p = 0.0f;
  for (float v : x) p = std::max(p, std::abs(v));
  return p;
}

float rms(std::span<const float> x) {
  if (x.empty()) return 0.0f;
  double s = 0.0;
  for (float v : x) s += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(s / static_cast<double>(x.size())));
}

float dbfs(float level) { return level > 1e-6f ? 20.0f * std::log10(level) : -120.0f; }

float pitch(std::span<const float> x, int rate, float low, float high) {
  const auto shortest = static_cast<std::size_t>(rate / high), longest = static_cast<std::size_t>(rate / low);
  // Twice the longest period must fit, so that x[i + lag] stays inside the buffer at every lag. At
  // 48000 Hz with a low of 50 Hz, longest is 960 and 1920 samples are needed. A shortest lag of at
  // least 1 keeps likeness[lag - 1] in range below.
  if (x.size() < 2 * longest || shortest < 1) return 0.0f;
  const std::size_t n = x.size() - longest;
  std::vector<float> likeness(longest + 1, 0.0f);
  float best = 0.0f;
  for (std::size_t lag = shortest; lag <= longest; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      xy += static_cast<double>(x[i]) * x[i + lag];
      xx += static_cast<double>(x[i]) * x[i];
      yy += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    // Dividing by both energies makes 1 a perfect match at any loudness; a silent stretch counts
    // as no match.
    likeness[lag] = xx > 0.0 && yy > 0.0 ? static_cast<float>(xy / std::sqrt(xx * yy)) : 0.0f;
    best = std::max(best, likeness[lag]);
  }
  if (best < 0.3f) return 0.0f;
  for (std::size_t lag = shortest; lag <= longest; ++lag) {
    // The first peak that comes near the best one; between its neighbours for a finer period.
    const bool top =
        likeness[lag] >= likeness[lag - 1] && (lag == longest || likeness[lag] >= likeness[lag + 1]);
    if (top && likeness[lag] >= 0.9f * best) {
      double shift = 0.0;
      if (lag > shortest && lag < longest) {
        const double a = likeness[lag - 1], b = likeness[lag], c = likeness[lag + 1];
        const double d = a - 2.0 * b + c;
        // The top of the parabola through three neighbours: 0.8, 1.0, 0.9 give d = -0.3 and a
        // shift of +0.17 lag, towards the higher neighbour.
        if (d < 0.0) shift = 0.5 * (a - c) / d;
      }
      return static_cast<float>(rate / (static_cast<double>(lag) + shift));
    }
  }
  return 0.0f;
}

float amplitude_at(std::span<const float> x, int rate, float hz) {
  if (x.empty()) return 0.0f;
  const double w = 6.283185307179586 * hz / rate, c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // The factor 2 / N makes a steady sine of amplitude 1 read about 1; the max keeps rounding from
  // putting a negative number under the root.
  return static_cast<float>(2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size()));
}

float median_frequency(std::span<const float> x, int rate) {
  std::vector<double> energy;
  double total = 0.0;
  constexpr float kStep = 20.0f;
  for (float hz = 20.0f; hz <= 10000.0f; hz += kStep) {
    const float a = amplitude_at(x, rate, hz);
    energy.push_back(static_cast<double>(a) * a);
    total += energy.back();
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < energy.size(); ++i) {
    sum += energy[i];
    if (sum >= total / 2.0) return 20.0f + kStep * static_cast<float>(i);
  }
  return 0.0f;
}

}  // namespace hl::audio
