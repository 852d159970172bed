/*
 * Makes the game's sounds by arithmetic, in two ways. One-shot clips and music loops are rendered
 * whole into buffers, while the engine, horn and reverse alarm are voices that give one sample for
 * each call of next() and carry their phases and levels from call to call. Both rest on the same
 * pieces: phases counted in cycles from 0 to 1, one-pole smoothing, seeded noise and a band-pass
 * filter. Times are given in seconds and turned into samples by the rate, so a voice or clip must
 * be made for the rate it is played at.
 */
#include "audio_synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace hl::audio {
namespace {

constexpr double kTau = 6.283185307179586;

// Divides in double, since a float cannot hold every large sample count exactly.
float seconds_of(long long n, int rate) { return static_cast<float>(static_cast<double>(n) / rate); }
long long samples_of(double seconds, int rate) {
  return static_cast<long long>(std::llround(seconds * rate));
}

// One period of a wave made of harmonics, `size` samples.
std::vector<float> wave_table(const std::vector<float>& harmonics, int size = 2048) {
  std::vector<float> t(static_cast<std::size_t>(size));
  float peak = 0.0f;
  for (int i = 0; i < size; ++i) {
    double x = kTau * i / size, s = 0.0;
    for (std::size_t h = 0; h < harmonics.size(); ++h)
      s += harmonics[h] * std::sin(x * static_cast<double>(h + 1));
    t[static_cast<std::size_t>(i)] = static_cast<float>(s);
    peak = std::max(peak, std::abs(t[static_cast<std::size_t>(i)]));
  }
  // Brings the loudest sample to 1 whatever the harmonics add up to. At least one harmonic must be
  // nonzero, as the peak is the divisor.
  for (float& v : t) v /= peak;
  return t;
}

// Reads between two entries in proportion to the distance. The phase runs from 0 up to 1: in a
// table of 2048, 0.25 reads entry 512. Past the last entry the modulo takes the first one as its
// neighbour, so the wave closes without a step.
float lookup(const std::vector<float>& table, double phase) {
  const double at = phase * static_cast<double>(table.size());
  const auto i = static_cast<std::size_t>(at);
  const float f = static_cast<float>(at - static_cast<double>(i));
  const float a = table[i % table.size()], b = table[(i + 1) % table.size()];
  return a + (b - a) * f;
}

// Adding up the phase lets the pitch change from sample to sample without a jump in the wave.
// Taking off the whole cycles keeps the number small, so precision does not fade over a long run.
void advance(double& phase, double hz, int rate) {
  phase += hz / rate;
  phase -= std::floor(phase);
}

// Note 69 is 440 Hz and twelve semitones double it, so note 57 gives 220 Hz.
float midi_hz(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

// Scales a clip so that its loudest sample is `peak`.
std::vector<float> with_peak(std::vector<float> clip, float peak) {
  float most = 0.0f;
  for (float v : clip) most = std::max(most, std::abs(v));
  // A silent clip stays as it is, which avoids dividing by zero.
  if (most > 0.0f)
    for (float& v : clip) v *= peak / most;
  return clip;
}

// A clip of `seconds` whose samples `f(t, noise)` gives, t in seconds.
template <class F>
std::vector<float> clip_of(double seconds, int rate, std::uint32_t seed, F&& f) {
  std::vector<float> out(static_cast<std::size_t>(samples_of(seconds, rate)));
  Noise noise(seed);
  // Samples are asked for strictly in order and once each, so `f` may keep a phase or a filter's
  // state in its captures.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = f(seconds_of(static_cast<long long>(i), rate), noise);
  return out;
}

// A bell-like note: a partial above the octave that dies faster gives it its strike.
float bell(double hz, float t, float decay) {
  // Lets a caller start a note late by passing t minus its start; before that the note is silent.
  if (t < 0.0f) return 0.0f;
  const float attack = std::min(1.0f, t / 0.003f);
  const double p = kTau * hz * t;
  return attack * std::exp(-t / decay) *
         static_cast<float>(std::sin(p) + 0.35 * std::sin(2.0 * p) * std::exp(-t / 0.08) +
                            0.12 * std::sin(3.01 * p) * std::exp(-t / 0.05));
}

std::vector<float> click(int rate) {
  return with_peak(
      clip_of(0.03, rate, 11u,
              [](float t, Noise& n) {
                return 0.6f * static_cast<float>(std::sin(kTau * 2400.0 * t)) * std::exp(-t / 0.004f) +
                       0.4f * static_cast<float>(std::sin(kTau * 950.0 * t)) * std::exp(-t / 0.009f) +
                       0.15f * n.next() * std::exp(-t / 0.0015f);
              }),
      0.28f);
}

std::vector<float> thump(int rate) {
  double phase = 0.0;
  float dull = 0.0f;
  // A one-pole low-pass at 700 Hz has a time constant of 1 / (2 pi 700) s, about 0.23 ms.
  const float k = smoothing(1.0f / (kTau * 700.0), rate);
  return with_peak(clip_of(0.5, rate, 23u,
                           [&](float t, Noise& n) {
                             // The pitch drops from 132 Hz towards 42 Hz. The phase is added up
                             // because a sine of frequency times t would bend wrongly while the
                             // frequency moves.
                             advance(phase, 42.0 + 90.0 * std::exp(-t / 0.05f), rate);
                             const float body =
                                 static_cast<float>(std::sin(kTau * phase)) * std::exp(-t / 0.12f);
                             dull += (n.next() - dull) * k;
                             const float crunch = dull * std::exp(-t / 0.035f) * 3.0f;
                             const float clank = static_cast<float>(std::sin(kTau * 423.0 * t) +
                                                                    0.6 * std::sin(kTau * 1117.0 * t) +
                                                                    0.4 * std::sin(kTau * 1691.0 * t)) *
                                                 std::exp(-t / 0.09f);
                             return 0.9f * body + 0.5f * crunch + 0.12f * clank;
                           }),
                   0.63f);
}

// Air let out through a valve: hissing noise, a sharp start and a tail.
std::vector<float> hiss(int rate, double seconds, float centre, float peak, float hold, std::uint32_t seed) {
  BandPass band;
  band.set(centre, 0.8f, rate);
  float last = 0.0f;
  return with_peak(clip_of(seconds, rate, seed,
                           [&](float t, Noise& n) {
                             const float x = n.next();
                             const float bright = x - last;  // tilts the noise up
                             last = x;
                             // Rises over 8 ms, sinks from 1 to 0.7 during the hold and then
                             // decays from that same 0.7, so the two parts meet without a step.
                             const float env =
                                 std::min(1.0f, t / 0.008f) *
                                 (t < hold ? 1.0f - 0.3f * t / hold : 0.7f * std::exp(-(t - hold) / 0.09f));
                             const float chuff = 1.0f + 0.8f * std::exp(-t / 0.03f);
                             return band.step(0.6f * x + 0.4f * bright) * env * chuff;
                           }),
                   peak);
}

std::vector<float> success(int rate) {
  constexpr double notes[] = {523.25, 659.25, 783.99, 1046.5};
  return with_peak(clip_of(1.3, rate, 31u,
                           [&](float t, Noise&) {
                             float s = 0.0f;
                             for (int i = 0; i < 4; ++i)
                               s += bell(notes[i], t - 0.09f * i, i == 3 ? 0.6f : 0.28f);
                             // The chord under the top note.
                             for (int i = 0; i < 3; ++i) s += 0.45f * bell(notes[i], t - 0.27f, 0.7f);
                             return s;
                           }),
                   0.6f);
}

// A bright coin's ting: two partials a fifth apart, gone in a few hundredths of a second.
std::vector<float> coin(int rate) {
  return with_peak(
      clip_of(0.07, rate, 43u,
              [](float t, Noise&) {
                return std::exp(-t / 0.018f) *
                       static_cast<float>(std::sin(kTau * 2300.0 * t) + 0.4 * std::sin(kTau * 3450.0 * t));
              }),
      0.2f);
}

std::vector<float> failure(int rate) {
  struct Note {
    double start, length, hz;
  };
  constexpr Note notes[] = {
      {0.0, 0.22, 392.0}, {0.24, 0.22, 370.0}, {0.48, 0.22, 349.2}, {0.72, 0.75, 329.6}};
  // One phase runs through all the notes, so the wave goes on from where the previous note left
  // it.
  double phase = 0.0;
  return with_peak(
      clip_of(1.55, rate, 37u,
              [&](float t, Noise&) {
                for (const Note& n : notes) {
                  const float at = t - static_cast<float>(n.start);
                  // The notes do not overlap, so the first one that covers t is the whole sound;
                  // the 0.02 s gaps between them fall through to silence.
                  if (at < 0.0f || at >= n.length) continue;
                  const bool last = &n == &notes[3];
                  // The last note sinks as it is held: after 0.75 s it is at 0.9775 of 329.6 Hz,
                  // about 322 Hz. Its vibrato grows in over the first 0.2 s.
                  const double sag = last ? 1.0 - 0.03 * at : 1.0;
                  const double wobble =
                      last ? 1.0 + 0.015 * std::sin(kTau * 6.0 * at) * std::min(1.0f, at / 0.2f) : 1.0;
                  advance(phase, n.hz * sag * wobble, rate);
                  const double p = kTau * phase;
                  // The smallest of the three ramps wins: 15 ms in, full level, 40 ms out. Both
                  // ends reach zero, so notes start and stop without a click.
                  const float env = std::min({1.0f, at / 0.015f, static_cast<float>(n.length - at) / 0.04f});
                  return env *
                         static_cast<float>(std::sin(p) + 0.3 * std::sin(2 * p) + 0.33 * std::sin(3 * p) +
                                            0.2 * std::sin(5 * p) + 0.1 * std::sin(7 * p));
                }
                return 0.0f;
              }),
      0.28f);
}

std::vector<float> beep(int rate) {
  return with_peak(clip_of(0.35, rate, 41u,
                           [](float t, Noise&) {
                             return std::min(1.0f, t / 0.003f) * std::exp(-t * 12.0f) *
                                    static_cast<float>(std::sin(kTau * 660.0 * t));
                           }),
                   0.35f);
}

// ---- music ----

struct Chord {
  int root;  // semitones above the key
  bool minor;
};

// A piece of music as data for render_music(): one chord a bar, and patterns read by step number.
// Each pattern needs all sixteen characters, since the reader does not look for the end of the
// string.
struct Style {
  double bpm;
  int key;  // MIDI note of the key's root
  std::array<Chord, 4> chords;
  // Sixteen steps a bar. Bass: r root, f fifth, o octave; drums: x accented, o soft; . rest.
  const char* bass;
  const char* kick;
  const char* snare;
  const char* hat;
  bool arpeggio;
  float swing;  // share of a step the off-beat steps are late by
  float gain;
};

constexpr Style kStyles[kMusicStyles] = {
    // The menus: an easy major progression, light drums and an arpeggio on top.
    {96.0,
     60,
     {{{0, false}, {7, false}, {9, true}, {5, false}}},
     "r...r.f.r...r.f.",
     "x.......x.......",
     "....x.......x...",
     "o.o.o.o.o.o.o.o.",
     true,
     0.0f,
     0.58f},
    // Driving: a minor progression over pushing eighths and four on the floor.
    {112.0,
     57,
     {{{0, true}, {8, false}, {3, false}, {10, false}}},
     "r.rrr.rfr.rrr.ro",
     "x...x...x...x...",
     "....x.......x...",
     ".o.o.o.o.o.o.o.o",
     false,
     0.0f,
     0.52f},
    // Driving, lighter: a major progression with a swung groove.
    {104.0,
     62,
     {{{0, false}, {9, true}, {5, false}, {7, false}}},
     "r..r..r.r..r.fo.",
     "x..x..x.x.......",
     "....x.......x...",
     "oooooooooooooooo",
     false,
     0.12f,
     0.54f},
};
// Two rounds of the four chords; at 96 beats a minute, 8 bars of 2.5 s make a 20 s loop.
constexpr int kBars = 8;
constexpr const char* kFill = "....x.......xoxx";  // the snare of the last bar leads back round

// Moves each note by octaves into the twelve semitones from centre - 6 up to centre + 5, so that
// successive chords stay close together instead of leaping. Key 60 with a major chord on 7 gives
// 67, 71, 74; around 64 that becomes 67, 59, 62, sorted to 59, 62, 67.
std::array<int, 3> chord_notes(int key, Chord c, int centre) {
  std::array<int, 3> n{key + c.root, key + c.root + (c.minor ? 3 : 4), key + c.root + 7};
  for (int& v : n) {
    while (v < centre - 6) v += 12;
    while (v >= centre + 6) v -= 12;
  }
  std::sort(n.begin(), n.end());
  return n;
}

// Adds notes into a buffer it does not own, which must outlive it and keep its size. With `wrap`,
// a tail running past the end is added to the beginning, so a repeating loop has no gap at the
// seam; without it the tail is cut off. note() runs its callback to the end before returning, so
// callers may capture locals by reference.
class LoopWriter {
 public:
  LoopWriter(std::vector<float>& out, bool wrap) : out_(out), wrap_(wrap) {}
  // Adds `f(t)` for `seconds` from sample `start`; each note draws its own noise, the same on
  // every pass of the loop.
  template <class F>
  void note(long long start, double seconds, int rate, std::uint32_t seed, F&& f) {
    Noise noise(seed);
    const long long n = samples_of(seconds, rate), total = static_cast<long long>(out_.size());
    for (long long i = 0; i < n; ++i) {
      long long at = start + i;
      if (at >= total) {
        if (!wrap_) break;
        at %= total;
      }
      out_[static_cast<std::size_t>(at)] += f(seconds_of(i, rate), noise);
    }
  }

 private:
  std::vector<float>& out_;
  bool wrap_;
};

}  // namespace

// Works out the coefficients of a second-order band-pass, divided through by a0. A higher q makes
// a narrower band. It leaves the filter's past samples alone, so a running filter can be retuned
// without a restart.
void BandPass::set(float hz, float q, int rate) {
  // Stays below half the sample rate, beyond which the formula no longer describes the wanted
  // frequency.
  const double w = kTau * std::min(static_cast<double>(hz), 0.45 * rate) / rate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  b0_ = static_cast<float>(alpha / a0);
  b2_ = -b0_;
  a1_ = static_cast<float>(-2.0 * std::cos(w) / a0);
  a2_ = static_cast<float>((1.0 - alpha) / a0);
}

// The share of the remaining distance to cover at each sample, so that about 63% is covered after
// `seconds`. At 48000 Hz, 0.02 s is 960 samples and the share about 0.00104. Zero or less gives 1,
// which jumps straight to the target.
float smoothing(float seconds, int rate) {
  return seconds <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(rate)));
}

// Finds the gear whose speed range holds v and places the revs along it, from pull_rpm (idle_rpm
// in first) to shift_rpm. In a later gear spanning 5 to 10 m/s, 7.5 m/s gives the middle of the
// two. The revs drop at each change up because the next gear starts again from pull_rpm. The
// throttle sets a floor, so the engine also revs at a standstill. The gear tops must rise
// strictly, as their difference is a divisor.
float engine_rpm(const EngineSettings& s, float speed, float throttle) {
  const float v = std::abs(speed);
  const float standing = s.idle_rpm + s.rev_rpm * std::clamp(throttle, 0.0f, 1.0f);
  if (speed < -0.05f)
    return std::max(standing, s.idle_rpm + (s.shift_rpm - s.idle_rpm) * std::min(v / s.reverse_top, 1.1f));
  float low = 0.0f;
  for (std::size_t g = 0; g < s.gear_top.size(); ++g) {
    const float high = s.gear_top[g];
    if (v <= high || g + 1 == s.gear_top.size()) {
      const float from = g == 0 ? s.idle_rpm : s.pull_rpm;
      // Only the last gear can go past its top, and then by 15% of its range at most.
      const float through = std::min((v - low) / (high - low), 1.15f);
      return std::max(standing, from + (s.shift_rpm - from) * through);
    }
    low = high;
  }
  // Reached only when there are no gears.
  return standing;
}

EngineVoice::EngineVoice(int rate, EngineSettings settings)
    : rate_(rate),
      s_(settings),
      target_rpm_(settings.idle_rpm),
      rpm_(settings.idle_rpm),
      rpm_k_(smoothing(0.12f, rate)),
      load_k_(smoothing(0.08f, rate)),
      level_k_(smoothing(0.15f, rate)),
      pulse_decay_(std::exp(-1.0f / (0.0018f * static_cast<float>(rate)))) {
  tune();
}

// Sets targets only; next() glides to them, so a call once a frame does not make steps in the
// sound. An engine that stops running fades out.
void EngineVoice::set(float speed, float throttle, bool running) {
  target_rpm_ = engine_rpm(s_, speed, throttle);
  target_load_ = std::clamp(throttle, 0.0f, 1.0f);
  target_level_ = running ? 1.0f : 0.0f;
}

// In a four-stroke engine each cylinder fires once in two turns, hence the half: six cylinders at
// 600 rpm fire 30 times a second.
float EngineVoice::firing_hz() const { return rpm_ / 60.0f * static_cast<float>(s_.cylinders) * 0.5f; }

// The resonances rise a little with the revs, as a real engine's note brightens.
void EngineVoice::tune() {
  // At 600 rpm the three bands sit at 128, 360 and 1780 Hz.
  block_.set(110.0f + 0.03f * rpm_, 1.2f, rate_);
  exhaust_.set(300.0f + 0.1f * rpm_, 2.5f, rate_);
  clatter_.set(1600.0f + 0.3f * rpm_, 1.5f, rate_);
}

// Each firing sets off a short decaying pulse, which drives two resonances standing for the block
// and the exhaust, with noise through a third as the clatter. The sum is bent by tanh and scaled
// by load and revs. The order matters: the pulse is used at full height before it decays.
float EngineVoice::next() {
  rpm_ += (target_rpm_ - rpm_) * rpm_k_;
  load_ += (target_load_ - load_) * load_k_;
  level_ += (target_level_ - level_) * level_k_;
  // Retuned every 32 samples of its own count, so that any block size gives the same samples.
  if (--until_tune_ <= 0) {
    tune();
    until_tune_ = 32;
  }
  phase_ += firing_hz() / rate_;
  if (phase_ >= 1.0) {
    phase_ -= 1.0;
    // Each cylinder fires a little differently: the lumpy beat of a big diesel.
    constexpr float trim[] = {0.0f, 0.06f, -0.04f, 0.05f, -0.07f, 0.02f};
    cylinder_ = (cylinder_ + 1) % std::max(s_.cylinders, 1);
    // More load makes the cylinders differ more: a trim of 0.06 gives a pulse of 1.06 without load
    // and 1.12 at full load.
    pulse_ = 1.0f + trim[cylinder_ % 6] * (1.0f + load_);
  }
  const float n = noise_.next();
  // The noise is multiplied by the pulse, so it comes in bursts with each firing and not as a
  // steady hiss. Its share grows from 0.25 to 1.15 with the load.
  const float excite = pulse_ * (1.0f + (0.25f + 0.9f * load_) * n);
  const float rattle = clatter_.step(n * pulse_ * (0.15f + 0.85f * load_));
  pulse_ *= pulse_decay_;
  const float body = block_.step(excite);
  const float pipe = exhaust_.step(excite);
  const float note = static_cast<float>(std::sin(kTau * phase_));
  const float y = 0.7f * body + 1.1f * pipe + 0.5f * rattle + 0.1f * note;
  const float drive = 1.5f + 2.0f * load_;
  const float revs = std::clamp((rpm_ - s_.idle_rpm) / (s_.shift_rpm - s_.idle_rpm), 0.0f, 1.0f);
  // From about 0.25 at idle without load to 0.48 at full load and revs.
  const float loud = 0.48f * (0.65f + 0.35f * load_) * (0.8f + 0.2f * revs);
  // Dividing by tanh(drive) keeps an input of 1 at full scale, so a higher load adds harshness
  // here and not loudness, which `loud` sets on its own.
  return std::tanh(drive * y) / std::tanh(drive) * loud * level_;
}

HornVoice::HornVoice(int rate)
    : rate_(rate),
      attack_k_(smoothing(0.03f, rate)),
      release_k_(smoothing(0.06f, rate)),
      bend_k_(smoothing(0.05f, rate)) {
  // Brassy reeds: many harmonics with a bump of strength in the middle of the range.
  auto reed = [](float bump) {
    std::vector<float> h;
    for (int n = 1; n <= 14; ++n) {
      // Harmonics within about three of the bump are lifted, by up to 2.2 times at the bump
      // itself.
      const float x = (static_cast<float>(n) - bump) / 3.0f;
      h.push_back(std::pow(static_cast<float>(n), -0.7f) * (1.0f + 1.2f * std::exp(-x * x)));
    }
    return h;
  };
  low_ = wave_table(reed(5.0f));
  high_ = wave_table(reed(4.0f));
}

float HornVoice::next() {
  if (on_ && level_ < 0.02f && bend_ > 0.99f) bend_ = 0.94f;  // a new blast starts flat
  level_ += ((on_ ? 1.0f : 0.0f) - level_) * (on_ ? attack_k_ : release_k_);
  // While the horn is off the pitch rests 3% flat, and during a blast it climbs to true, which
  // gives each blast a small rise at its start.
  bend_ += ((on_ ? 1.0f : 0.97f) - bend_) * bend_k_;
  t_ += 1.0 / rate_;
  // One wobble of 0.2% at 5.5 Hz moves both reeds together, so the interval between them holds.
  const double wobble = 1.0 + 0.002 * std::sin(kTau * 5.5 * t_);
  advance(low_phase_, 196.0 * bend_ * wobble, rate_);
  advance(high_phase_, 247.0 * 1.002 * bend_ * wobble, rate_);
  const float s = lookup(low_, low_phase_) + 0.85f * lookup(high_, high_phase_);
  // tanh keeps the two reeds together below 0.42 and roughens the tone as they add up.
  return 0.42f * std::tanh(1.4f * s) * level_;
}

float ReverseBeeper::next() {
  // At 48000 Hz a cycle is 43200 samples: 21600 of tone, then as many of silence.
  const long long cycle = samples_of(0.9, rate_), beep = cycle / 2;
  // A negative count means at rest. Starting from 0 on the first sample after being switched on
  // makes the alarm begin with a whole beep.
  if (n_ < 0) {
    if (!on_) return 0.0f;
    n_ = 0;
  }
  float s = 0.0f;
  if (n_ < beep) {
    const float t = seconds_of(n_, rate_);
    // Ramps of 6 ms at both ends of the beep keep it from clicking.
    const float env = std::min({1.0f, t / 0.006f, seconds_of(beep - n_, rate_) / 0.006f});
    s = 0.2f * env * static_cast<float>(std::sin(kTau * 1100.0 * t) + 0.3 * std::sin(kTau * 3300.0 * t));
  }
  ++n_;
  // Switched off during a beep, the alarm finishes it first; switched off in the gap, it goes to
  // rest at once. While it stays on, the count starts over at the end of the cycle.
  if (n_ >= cycle || (!on_ && n_ >= beep)) n_ = on_ ? 0 : -1;
  return s;
}

std::vector<float> render_effect(Effect effect, int rate) {
  switch (effect) {
    case Effect::click:
      return click(rate);
    case Effect::thump:
      return thump(rate);
    case Effect::brake_hiss:
      return hiss(rate, 0.75, 3500.0f, 0.3f, 0.3f, 51u);
    case Effect::release_hiss:
      return hiss(rate, 0.35, 5000.0f, 0.18f, 0.1f, 53u);
    case Effect::success:
      return success(rate);
    case Effect::coin:
      return coin(rate);
    case Effect::failure:
      return failure(rate);
    case Effect::beep:
      // Falls to the return after the switch, which also gives a value outside the enumeration a
      // sound.
      break;
  }
  return beep(rate);
}

// Writes the music bar by bar, adding each voice's notes into one zeroed buffer. An index out of
// range is clamped to the nearest style, and fewer than one loop counts as one. Several loops are
// written one after another in the same buffer, and `wrap` then joins the end of the last to the
// start of the first.
MusicLoop render_music(int style_index, int rate, int loops, bool wrap) {
  const Style& st = kStyles[std::clamp(style_index, 0, kMusicStyles - 1)];
  const double bar = 4.0 * 60.0 / st.bpm, step = bar / 16.0;
  // Rounded once for the whole loop, so each pass has exactly the same length.
  const long long loop_frames = samples_of(bar * kBars, rate);
  MusicLoop out;
  out.bars = kBars;
  out.seconds_per_bar = bar;
  out.samples.assign(static_cast<std::size_t>(loop_frames * std::max(loops, 1)), 0.0f);
  LoopWriter w(out.samples, wrap);
  // Eight harmonics at 1 / n make a soft sawtooth; the table is built on the first call and shared
  // by later ones.
  static const std::vector<float> saw = wave_table({1.0f, 0.5f, 0.333f, 0.25f, 0.2f, 0.167f, 0.143f, 0.125f});
  const float g = st.gain;

  for (int pass = 0; pass < std::max(loops, 1); ++pass) {
    for (int b = 0; b < kBars; ++b) {
      const Chord chord = st.chords[static_cast<std::size_t>(b % 4)];
      // Counted from the start of the pass and not by adding up rounded bars, so rounding errors
      // do not pile up.
      const long long bar_start = pass * loop_frames + samples_of(b * bar, rate);
      auto at = [&](int s) {
        // Swing delays the odd steps: at 104 beats a minute a step is 0.144 s, and a swing of 0.12
        // makes them 17 ms late.
        const double late = (s % 2 == 1) ? st.swing * step : 0.0;
        return bar_start + samples_of(s * step + late, rate);
      };
      // The pass is left out, so every pass draws the same noise. b * 16 + s stays below 128, so
      // voices a thousand apart do not share a seed.
      auto seed = [&](int s, int voice) { return static_cast<std::uint32_t>(1 + b * 16 + s + voice * 1000); };

      // The pad: the chord held through the bar on two slightly detuned saws, softened.
      for (int note : chord_notes(st.key, chord, 64)) {
        const double hz = midi_hz(note);
        // Starting the second saw 0.37 of a cycle along keeps the pair from beginning in step.
        double p1 = 0.0, p2 = 0.37;
        float soft = 0.0f;
        const float k = smoothing(1.0f / static_cast<float>(kTau * 1100.0), rate);
        // The extra 0.6 s holds the release, which overlaps the next bar's chord and smooths the
        // change.
        w.note(bar_start, bar + 0.6, rate, seed(0, 1 + note), [&](float t, Noise&) {
          advance(p1, hz * 1.0023, rate);
          advance(p2, hz / 1.0023, rate);
          soft += (0.5f * (lookup(saw, p1) + lookup(saw, p2)) - soft) * k;
          const float env =
              std::min(1.0f, t / 0.25f) * (t < bar ? 1.0f : std::exp(-(t - static_cast<float>(bar)) / 0.15f));
          return 0.08f * g * soft * env;
        });
      }
      // The bass, saturated a little so that a small speaker still carries it.
      const int root = (st.key + chord.root) % 12 + 36;
      for (int s = 0; s < 16; ++s) {
        const char c = st.bass[s];
        if (c == '.') continue;
        const int note = root + (c == 'f' ? 7 : c == 'o' ? 12 : 0);
        const double hz = midi_hz(note), length = 2.0 * step;
        double p = 0.0;
        // The note lasts two steps and then fades over 0.04 s to zero, so cutting it there makes
        // no click.
        w.note(at(s), length + 0.04, rate, seed(s, 2), [&](float t, Noise&) {
          advance(p, hz, rate);
          const float x = static_cast<float>(std::sin(kTau * p));
          const float env = std::min(1.0f, t / 0.004f) * (0.5f + 0.5f * std::exp(-t / 0.12f)) *
                            std::clamp((static_cast<float>(length) + 0.04f - t) / 0.04f, 0.0f, 1.0f);
          // tanh adds odd harmonics above the plain sine, which remain audible where the
          // fundamental is too low for the speaker.
          return 0.17f * g * env * (0.6f * x + 0.5f * std::tanh(2.5f * x));
        });
      }
      // The drums.
      const char* snare = b == kBars - 1 ? kFill : st.snare;
      for (int s = 0; s < 16; ++s) {
        if (st.kick[s] != '.') {
          double p = 0.0;
          w.note(at(s), 0.3, rate, seed(s, 3), [&](float t, Noise&) {
            // The kick is a sine falling from 150 Hz towards 50 Hz; the quick drop gives the beat
            // its punch.
            advance(p, 50.0 + 100.0 * std::exp(-t / 0.04f), rate);
            return 0.35f * g * std::exp(-t / 0.16f) * static_cast<float>(std::sin(kTau * p));
          });
        }
        if (snare[s] != '.') {
          // A new filter for each hit starts from rest, so no ringing carries over from the hit
          // before.
          BandPass band;
          band.set(1800.0f, 0.9f, rate);
          const float accent = snare[s] == 'x' ? 1.0f : 0.55f;
          w.note(at(s), 0.2, rate, seed(s, 4), [&](float t, Noise& n) {
            const float tone = static_cast<float>(std::sin(kTau * 185.0 * t)) * std::exp(-t / 0.05f);
            return accent * 0.3f * g * (band.step(n.next()) * 1.6f * std::exp(-t / 0.07f) + 0.5f * tone);
          });
        }
        if (st.hat[s] != '.') {
          float last = 0.0f;
          // A soft hat on the third step of a beat is louder than the other soft ones, 0.8 against
          // 0.55, so an even row of sixteenths still has a pulse.
          const float accent = st.hat[s] == 'x' ? 1.0f : (s % 4 == 2 ? 0.8f : 0.55f);
          w.note(at(s), 0.05, rate, seed(s, 5), [&](float t, Noise& n) {
            // The difference of neighbouring noise samples weakens the lows, leaving a thin,
            // bright tick.
            const float x = n.next(), high = x - last;
            last = x;
            return accent * 0.07f * g * high * std::exp(-t / 0.015f);
          });
        }
        // The arpeggio walks the chord up and down, an octave above the pad, on the eighths.
        if (st.arpeggio && s % 2 == 0) {
          const auto tones = chord_notes(st.key, chord, 76);
          constexpr int order[] = {0, 1, 2, 1, 0, 1, 2, 1};
          // chord_notes() sorts its result, so 0, 1, 2 climb from the lowest tone to the highest.
          // Even steps 0 to 14 halve to 0 to 7, one for each entry of the order.
          const double hz = midi_hz(tones[static_cast<std::size_t>(order[s / 2])]);
          w.note(at(s), 0.35, rate, seed(s, 6),
                 [&](float t, Noise&) { return 0.075f * g * bell(hz, t, 0.12f); });
        }
      }
    }
  }
  return out;
}

}  // namespace hl::audio
