/*
 * Turns the vehicle's state and requests from the main thread into one stream of samples.
 * DrivingMoments compares each observation with the one before to find hits and air hisses. The
 * Mixer renders its effect clips once at construction, then adds voices, shots and up to two music
 * loops sample by sample in mix(). The setters mostly store targets that mix() glides towards, and
 * they share that state with it without a lock, so they must not run while mix() does.
 */
#include "audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace hl::audio {

std::vector<DrivingMoments::Heard> DrivingMoments::observe(const VehicleState& v, float seconds) {
  std::vector<Heard> heard;
  if (!v.present) {
    seen_ = false;
    return heard;
  }
  // This also keeps the division by seconds below away from zero.
  if (seen_ && seconds <= 0.0f) return heard;  // the game stands still
  const float speed = std::abs(v.speed);
  const float travel = glm::length(v.position - last_position_);
  // Twice the distance the faster of the two speeds explains, plus half a metre. At 10 m/s and
  // 0.016 s, a move over 0.82 m counts as being placed.
  const bool placed = seen_ && travel > std::max(speed, std::abs(last_speed_)) * seconds * 2.0f + 0.5f;
  if (!seen_ || placed) {
    // A new vehicle, or one a script put somewhere else: nothing it did before counts.
    seen_ = true;
    under_way_ = speed > moving;
    standing_for_ = 0.0f;
  } else {
    since_hit_ += seconds;
    const float change = std::abs(v.speed - last_speed_);
    // Losing 5 m/s in 1/60 s is 300 m/s², a hit of strength 5 / 8 = 0.625. The 0.3 s wait keeps a
    // crash spread over several frames from sounding repeatedly.
    if (change > hit_speed_loss && change / seconds > hit_deceleration && since_hit_ > 0.3f) {
      heard.push_back({Effect::thump, std::clamp(change / hit_for_full, 0.2f, 1.0f)});
      since_hit_ = 0.0f;
    }
    if (speed > moving) under_way_ = true;
    if (speed < stopped) {
      // Under way is set above `moving` and cleared below `stopped`, so a vehicle creeping between
      // the two does not hiss at each small stop.
      if (under_way_) heard.push_back({Effect::brake_hiss, 1.0f});
      under_way_ = false;
      standing_for_ += seconds;
    } else {
      if (standing_for_ >= hold_for_release) heard.push_back({Effect::release_hiss, 1.0f});
      standing_for_ = 0.0f;
    }
  }
  last_speed_ = v.speed;
  last_position_ = v.position;
  return heard;
}

Mixer::Mixer(int rate)
    : rate_(rate),
      engine_(rate),
      horn_(rate),
      reverse_(rate),
      level_k_(smoothing(0.02f, rate)),
      fade_k_(smoothing(0.4f, rate)),
      pause_k_(smoothing(0.01f, rate)),
      limit_release_(smoothing(0.25f, rate)) {
  for (int e = 0; e < kEffectCount; ++e)
    clips_[static_cast<std::size_t>(e)] = render_effect(static_cast<Effect>(e), rate);
  // Matches the limit in play(), so adding a shot does not allocate.
  shots_.reserve(32);
}

void Mixer::set_levels(float music, float effects) {
  music_level_ = std::clamp(music, 0.0f, 1.0f);
  effects_level_ = std::clamp(effects, 0.0f, 1.0f);
}

void Mixer::set_vehicle(const VehicleState& v) {
  engine_.set(v.speed, v.throttle, v.present);
  reverse_.set(v.present && v.speed < -0.3f);
}

void Mixer::play(Effect e, float gain) {
  // A burst of the same moment is heard once at its loudest, not as a pile of copies.
  for (Shot& s : shots_)
    if (s.clip == &clips_[static_cast<std::size_t>(e)] && s.at < static_cast<std::size_t>(rate_ / 20)) {
      s.gain = std::max(s.gain, gain);
      return;
    }
  if (shots_.size() < 32)
    shots_.push_back({&clips_[static_cast<std::size_t>(e)], 0, std::clamp(gain, 0.0f, 1.0f)});
}

void Mixer::set_music(std::shared_ptr<const std::vector<float>> loop) {
  if (loop == music_.loop) return;
  if (loop && loop == old_music_.loop) {
    std::swap(music_, old_music_);  // going back to what is fading: it comes back from where it is
    return;
  }
  // Two loops sound at most: a third pushes out the one still fading. After a stretch without
  // music there is nothing to move here, and the old loop goes on fading.
  if (music_.loop) old_music_ = music_;
  music_ = {std::move(loop), 0, 0.0f};
}

float Mixer::take_peak_before_limit() {
  float p = peak_;
  peak_ = 0.0f;
  return p;
}

void Mixer::mix(float* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    running_ += ((paused_ ? 0.0f : 1.0f) - running_) * pause_k_;
    // Skipping the rest of the loop body leaves voices, shots and loops where they are, so they
    // resume from the same sample.
    if (paused_ && running_ < 1e-4f) {
      running_ = 0.0f;
      out[i] = 0.0f;
      continue;
    }
    music_gain_ += (music_level_ - music_gain_) * level_k_;
    effects_gain_ += (effects_level_ - effects_gain_) * level_k_;

    float fx = engine_.next() + horn_.next() + reverse_.next();
    for (Shot& s : shots_)
      if (s.at < s.clip->size()) fx += (*s.clip)[s.at++] * s.gain;

    float music = 0.0f;
    for (Music* m : {&music_, &old_music_}) {
      if (!m->loop || m->loop->empty()) continue;
      m->fade += ((m == &music_ ? 1.0f : 0.0f) - m->fade) * fade_k_;
      music += (*m->loop)[m->at] * m->fade;
      if (++m->at >= m->loop->size()) m->at = 0;
    }
    // From full strength the fade gets here after about 9.2 time constants of 0.4 s, 3.7 s;
    // clearing it lets go of the loop's samples.
    if (old_music_.loop && old_music_.fade < 1e-4f) old_music_ = {};

    float y = (fx * effects_gain_ + music * music_gain_) * running_;
    if (!std::isfinite(y)) y = 0.0f;
    const float a = std::abs(y);
    peak_ = std::max(peak_, a);
    // Instant attack, slow release: the gain never lets a sample past the ceiling.
    limit_ += (1.0f - limit_) * limit_release_;
    // A peak of 1.2 sets the gain to 0.891 / 1.2 = 0.7425, which lands that very sample on the
    // ceiling.
    if (a * limit_ > kCeiling) limit_ = kCeiling / a;
    out[i] = std::clamp(y * limit_, -kCeiling, kCeiling);  // the clamp only takes rounding off
  }
  // Finished shots add nothing in the loop above, so they can wait for the end of the block.
  std::erase_if(shots_, [](const Shot& s) { return s.at >= s.clip->size(); });
}

}  // namespace hl::audio
