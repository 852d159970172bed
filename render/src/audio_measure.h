// Measures of a buffer of samples, for checking sounds by numbers: levels, pitch, the strength
// of a frequency.
#pragma once

#include <span>

namespace hl::audio {

[[nodiscard]] float peak(std::span<const float> x);
[[nodiscard]] float rms(std::span<const float> x);
[[nodiscard]] float dbfs(float level);  // 20 log10, -120 for silence
// The repetition rate of a periodic sound between `low` and `high` Hz, by autocorrelation: the
// shortest period nearly as alike as the best one, so that a lumpy cycle is not taken for a
// slower one. 0 when nothing repeats.
[[nodiscard]] float pitch(std::span<const float> x, int rate, float low, float high);
// The amplitude of the component at `hz` (Goertzel's single-bin transform).
[[nodiscard]] float amplitude_at(std::span<const float> x, int rate, float hz);
// The frequency that holds half the energy below it, from the spectrum between 20 Hz and 10 kHz.
[[nodiscard]] float median_frequency(std::span<const float> x, int rate);

}  // namespace hl::audio
