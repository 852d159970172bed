// The mix: the vehicle's engine, horn and reverse alarm, one-shot effects and the music loop,
// each bus at its own level, under a limiter that keeps the sum below -1 dBFS. The main thread
// sets what plays (between calls of `mix`, which the output makes from its own thread); `mix`
// makes the samples, sample by sample, so that any block size gives the same sound.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "audio_synth.h"

namespace hl::audio {

// What the player's vehicle is doing, as its driving controller says.
struct VehicleState {
  bool present = false;      // a player vehicle is active
  float speed = 0.0f;        // m/s along its forward direction, negative backwards
  float throttle = 0.0f;     // 0..1
  float brake = 0.0f;        // 0..1
  glm::vec3 position{0.0f};  // metres: a vehicle put somewhere else is not heard as a hit
};

// The moments of driving heard as one-shot sounds, found from how the vehicle's state changes.
struct DrivingMoments {
  // Plain numbers with their units.
  float hit_deceleration = 25.0f;  // m/s²: well above what the brakes can do (9 m/s²)
  float hit_speed_loss = 1.0f;     // m/s lost at the least for a hit to be heard
  float hit_for_full = 8.0f;       // m/s lost by a hit heard at full strength
  float moving = 1.5f;             // m/s: above this the vehicle counts as under way
  float stopped = 0.25f;           // m/s: below this it counts as standing
  float hold_for_release = 0.5f;   // s standing before moving off lets the brakes off audibly

  struct Heard {
    Effect effect;
    float strength;  // 0..1
  };
  // The vehicle `seconds` after the last observation; what to play now.
  std::vector<Heard> observe(const VehicleState& v, float seconds);

 private:
  bool seen_ = false;
  float last_speed_ = 0.0f;
  glm::vec3 last_position_{0.0f};
  bool under_way_ = false;
  float standing_for_ = 0.0f;
  float since_hit_ = 10.0f;
};

class Mixer {
 public:
  static constexpr float kCeiling = 0.891f;  // -1 dBFS

  explicit Mixer(int rate);

  // Each bus's level, 0..1; changes glide over a few milliseconds so that none clicks.
  void set_levels(float music, float effects);
  void set_vehicle(const VehicleState& v);
  void set_horn(bool sounding) { horn_.set(sounding); }
  void play(Effect e, float gain = 1.0f);
  // The music loop to play (null: none). A new loop fades in over the old one.
  void set_music(std::shared_ptr<const std::vector<float>> loop);
  // While paused the mix is silent and stands still; it fades out and back in without a click.
  void set_paused(bool paused) { paused_ = paused; }

  void mix(float* out, int frames);

  [[nodiscard]] int rate() const { return rate_; }
  // The loudest sample of the sum before the limiter since the last call: a balanced mix keeps
  // it below the ceiling, and the limiter only guards.
  float take_peak_before_limit();

 private:
  struct Shot {
    const std::vector<float>* clip;
    std::size_t at;
    float gain;
  };
  struct Music {
    std::shared_ptr<const std::vector<float>> loop;
    std::size_t at = 0;
    float fade = 0.0f;  // 0..1
  };

  int rate_;
  std::array<std::vector<float>, kEffectCount> clips_;
  std::vector<Shot> shots_;
  EngineVoice engine_;
  HornVoice horn_;
  ReverseBeeper reverse_;
  Music music_, old_music_;
  float music_level_ = 0.0f, effects_level_ = 0.0f;  // wanted
  float music_gain_ = 0.0f, effects_gain_ = 0.0f;    // heard now
  float level_k_, fade_k_, pause_k_;
  bool paused_ = false;
  float running_ = 1.0f;  // 0 while paused
  float limit_ = 1.0f;    // the limiter's gain
  float limit_release_;
  float peak_ = 0.0f;
};

}  // namespace hl::audio
