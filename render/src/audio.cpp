#include "audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "hl/engine.h"

namespace hl {
namespace {

constexpr double kTau = 6.283185307179586;

template <class F>
void each_playing(GameObject& o, F&& f) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (auto* a = dynamic_cast<AudioSource*>(c.get()); a && a->enabled() && a->is_playing()) f(*a);
  for (const auto& child : o.children()) each_playing(*child, f);
}

}  // namespace

Clip clip_for(const std::string& name) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (n.find("horn") != std::string::npos) return Clip::horn;
  if (n.find("click") != std::string::npos || n.find("button") != std::string::npos) return Clip::click;
  return Clip::beep;
}

Audio::Audio(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {}

// The output goes first, so that its thread stops asking for samples before the voices go.
Audio::~Audio() { output_.reset(); }

bool Audio::open(std::string& error) {
  open_ = output_->open(
      44100, [this](float* out, int frames) { mix(out, frames); }, error);
  if (open_) rate_ = output_->rate();
  return open_;
}

void Audio::update(Engine& engine, float vehicle_speed, bool vehicle_active) {
  if (!open_) return;
  const float listener = std::clamp(AudioSource::listener_volume(), 0.0f, 1.0f);
  struct Playing {
    const AudioSource* source;
    Clip clip;
    float volume;
    bool loop;
  };
  std::vector<Playing> now;
  for (Scene* s : engine.scenes())
    if (s)
      for (const auto& r : s->roots)
        each_playing(*r, [&](AudioSource& a) {
          now.push_back({&a, clip_for(a.clip), std::clamp(a.volume, 0.0f, 1.0f) * listener, a.loop});
        });
  output_->while_silent([&] {
    for (auto& v : voices_) v.live = false;
    for (const auto& p : now) {
      auto it =
          std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == p.source; });
      if (it == voices_.end()) {
        voices_.push_back({p.source, p.clip, 0.0, p.volume, p.loop, true});
      } else {
        it->volume = p.volume;
        it->live = true;
      }
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.live; });
    hum_speed_ = std::abs(vehicle_speed);
    hum_volume_ = vehicle_active ? 0.08f * listener : 0.0f;
  });
}

void Audio::suspend(bool suspended) {
  if (open_) output_->while_silent([&] { suspended_ = suspended; });
}

void Audio::mix(float* out, int frames) {
  const double dt = 1.0 / rate_;
  for (int i = 0; i < frames; ++i) out[i] = 0.0f;
  if (suspended_) return;
  for (auto& v : voices_) {
    for (int i = 0; i < frames; ++i) {
      double t = v.t;
      float s = 0.0f;
      switch (v.clip) {
        case Clip::horn: {
          // Two reedy tones a third apart, softly clipped, with a short swell.
          double a = std::sin(kTau * 311.0 * t) + 0.4 * std::sin(kTau * 622.0 * t);
          double b = std::sin(kTau * 392.0 * t) + 0.4 * std::sin(kTau * 784.0 * t);
          s = static_cast<float>(std::tanh(1.6 * (a + b)) * 0.5 * std::min(1.0, t / 0.03));
          break;
        }
        case Clip::click: {
          noise_ = noise_ * 1664525u + 1013904223u;
          double n = (static_cast<double>(noise_ >> 8) / 8388608.0 - 1.0) * 0.3;
          s = static_cast<float>((std::sin(kTau * 1800.0 * t) + n) * std::exp(-t * 180.0) * 0.7);
          break;
        }
        case Clip::beep:
          s = static_cast<float>(std::sin(kTau * 660.0 * t) * std::exp(-t * 12.0) * 0.5);
          break;
      }
      out[i] += s * v.volume;
      v.t += dt;
    }
  }
  if (hum_volume_ > 0.0f) {
    // A low engine note that rises with the speed.
    double f = 38.0 + hum_speed_ * 4.5;
    for (int i = 0; i < frames; ++i) {
      hum_phase_ += f * dt;
      if (hum_phase_ > 1.0) hum_phase_ -= 1.0;
      double p = kTau * hum_phase_;
      double s = std::sin(p) + 0.5 * std::sin(2 * p) + 0.25 * std::sin(3 * p + 0.5);
      out[i] += static_cast<float>(s * 0.5 * hum_volume_);
    }
  }
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace hl
