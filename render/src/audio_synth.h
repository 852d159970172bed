// The game's sounds, made from numbers: a diesel engine that follows the vehicle, a two-tone air
// horn, a reverse alarm, one-shot effects and a sequenced music loop. Plain arithmetic on float
// samples at any rate: no platform, no files, and the same samples from the same inputs on every
// machine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hl::audio {

// White noise in -1..1 from a 32-bit seed; the same seed gives the same samples everywhere.
class Noise {
 public:
  explicit Noise(std::uint32_t seed = 0x9E3779B9u) : state_(seed ? seed : 1u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
  }

 private:
  std::uint32_t state_;
};

// A resonant band-pass with 0 dB at its centre (the audio cookbook's biquad).
class BandPass {
 public:
  void set(float hz, float q, int rate);
  float step(float x) {
    float y = b0_ * x + z1_;
    z1_ = -a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  float b0_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f, z1_ = 0.0f, z2_ = 0.0f;
};

// One first-order low-pass pole: the share of the way to the input taken each sample.
[[nodiscard]] float smoothing(float seconds, int rate);

// The engine's gearbox and revs, plain numbers with their units.
struct EngineSettings {
  float idle_rpm = 650.0f;    // rev/min at a standstill, no throttle
  float rev_rpm = 450.0f;     // rev/min added by full throttle at a standstill
  float pull_rpm = 1050.0f;   // rev/min just after a shift up
  float shift_rpm = 1900.0f;  // rev/min at which the gearbox shifts up
  std::array<float, 5> gear_top{2.6f, 5.2f, 8.2f, 11.6f, 16.0f};  // m/s at which each gear ends
  float reverse_top = 5.0f;                                       // m/s at which reverse reaches shift_rpm
  int cylinders = 6;  // a four-stroke engine fires cylinders / 2 times a revolution
};

// The revs the engine settles at for a road speed (m/s, negative backwards) and throttle (0..1).
[[nodiscard]] float engine_rpm(const EngineSettings& s, float speed, float throttle);

// A diesel engine: a firing pulse at the cylinders' rate rings the block's and the exhaust's
// resonances, with a clatter of noise that grows with the load; it is louder and rougher under
// throttle and fades out when the engine is switched off.
class EngineVoice {
 public:
  explicit EngineVoice(int rate, EngineSettings settings = {});
  void set(float speed, float throttle, bool running);
  float next();
  [[nodiscard]] float rpm() const { return rpm_; }
  [[nodiscard]] float firing_hz() const;
  [[nodiscard]] bool silent() const { return level_ < 1e-4f && target_level_ == 0.0f; }

 private:
  void tune();
  int rate_;
  EngineSettings s_;
  Noise noise_{0x2545F491u};
  BandPass block_, exhaust_, clatter_;
  float target_rpm_, rpm_;
  float target_load_ = 0.0f, load_ = 0.0f;
  float target_level_ = 0.0f, level_ = 0.0f;
  float rpm_k_, load_k_, level_k_, pulse_decay_;
  double phase_ = 0.0;
  float pulse_ = 0.0f;
  int cylinder_ = 0;
  int until_tune_ = 0;
};

// A truck's two-tone air horn: two brassy reeds a major third apart that swell and rise to pitch
// as the air comes, and die away when it is let go.
class HornVoice {
 public:
  explicit HornVoice(int rate);
  void set(bool sounding) { on_ = sounding; }
  float next();
  [[nodiscard]] bool silent() const { return !on_ && level_ < 1e-4f; }

 private:
  int rate_;
  std::vector<float> low_, high_;  // one period of each reed, 2048 samples
  double low_phase_ = 0.0, high_phase_ = 0.0;
  float level_ = 0.0f, bend_ = 0.94f;
  float attack_k_, release_k_, bend_k_;
  double t_ = 0.0;
  bool on_ = false;
};

// A reversing alarm: a beep of 1.1 kHz every 0.9 s while backing; a beep under way finishes.
class ReverseBeeper {
 public:
  explicit ReverseBeeper(int rate) : rate_(rate) {}
  void set(bool backing) { on_ = backing; }
  float next();

 private:
  int rate_;
  bool on_ = false;
  long long n_ = -1;  // samples into the beep cycle; -1 while quiet
};

// The one-shot sounds, each made once at the output's rate.
enum class Effect {
  click,         // a UI button pressed
  thump,         // the vehicle hit something (played louder for a harder hit)
  brake_hiss,    // air brakes let off as the vehicle comes to a stop
  release_hiss,  // the brakes released as it moves off
  success,       // a level completed: a rising sting
  coin,          // one tick of the coins a completion paid, counted up
  failure,       // a level failed: a falling, sagging phrase
  beep,          // any clip the game names that has no sound of its own
};
inline constexpr int kEffectCount = 8;
[[nodiscard]] std::vector<float> render_effect(Effect effect, int rate);

// The music: a chord progression over bass and drums, in one of a few styles (0 for the menus,
// the others while driving). A loop renders its notes' tails round into its start, so played
// over and over it sounds as one continuous performance.
inline constexpr int kMusicStyles = 3;
struct MusicLoop {
  std::vector<float> samples;
  int bars = 0;
  double seconds_per_bar = 0.0;
};
// `loops` passes of the loop; with `wrap`, what rings past the end is added to the start,
// without it, it is cut off at the end.
[[nodiscard]] MusicLoop render_music(int style, int rate, int loops = 1, bool wrap = true);

}  // namespace hl::audio
