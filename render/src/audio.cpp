#include "audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/hud.h"

namespace hl {
namespace {

template <class F>
void each_playing(GameObject& o, F&& f) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (auto* a = dynamic_cast<AudioSource*>(c.get()); a && a->enabled() && a->is_playing()) f(*a);
  for (const auto& child : o.children()) each_playing(*child, f);
}

// Buttons held to act (pedals, the horn) have sounds of their own, not a click.
bool clicks(const Button& b) { return b.on_pointer_down.empty() && b.on_pointer_up.empty(); }

constexpr float kDrivingMusic = 0.6f;  // the music's level under a running engine
constexpr int kCoinTicks = 14;         // ticks over a completion's count of its coins
constexpr double kPressClick = 0.5;    // s after a press in which a script's click is the same one

}  // namespace

Clip clip_for(const std::string& name) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (n.find("horn") != std::string::npos) return Clip::horn;
  if (n.find("click") != std::string::npos || n.find("button") != std::string::npos) return Clip::click;
  if (n.find("theme") != std::string::npos || n.find("music") != std::string::npos) return Clip::music;
  return Clip::beep;
}

int Audio::music_style(bool driving, int build_index) {
  if (!driving) return 0;
  return 1 + std::abs(build_index) % (audio::kMusicStyles - 1);
}

Audio::Audio(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {}

// The output goes first, so that its thread stops asking for samples before the mixer goes.
Audio::~Audio() { output_.reset(); }

bool Audio::open(std::string& error) {
  // Silence until the mixer, made for the rate the output really plays at, is in place.
  bool opened = output_->open(
      44100,
      [this](float* out, int frames) {
        if (mixer_)
          mixer_->mix(out, frames);
        else
          std::fill(out, out + frames, 0.0f);
      },
      error);
  if (!opened) return false;
  auto made = std::make_unique<audio::Mixer>(output_->rate());
  output_->while_silent([&] { mixer_ = std::move(made); });
  return true;
}

// Each loop is made once per output rate, on the main thread, when a screen first wants it.
std::shared_ptr<const std::vector<float>> Audio::music_loop(int style) {
  static std::map<std::pair<int, int>, std::shared_ptr<const std::vector<float>>> made;
  style = std::clamp(style, 0, audio::kMusicStyles - 1);
  auto& loop = made[{style, mixer_->rate()}];
  if (!loop)
    loop = std::make_shared<const std::vector<float>>(audio::render_music(style, mixer_->rate()).samples);
  return loop;
}

void Audio::update(Engine& engine, const Button* pressed) {
  if (!mixer_) return;
  const float listener = std::clamp(AudioSource::listener_volume(), 0.0f, 1.0f);
  std::vector<std::pair<audio::Effect, float>> shots;

  // A button pressed clicks as the finger goes down.
  if (pressed && pressed != pressed_ && clicks(*pressed)) {
    shots.emplace_back(audio::Effect::click, 1.0f);
    pressed_at_ = engine.unscaled_time();
  }
  pressed_ = pressed;

  // The scenes' sources: the horn sounds while one plays; other clips play once as they start.
  bool horn = false;
  float theme = -1.0f;  // the volume of a music source playing, or -1
  std::vector<const void*> playing;
  for (Scene* s : engine.scenes())
    if (s)
      for (const auto& r : s->roots)
        each_playing(*r, [&](AudioSource& a) {
          const float volume = std::clamp(a.volume, 0.0f, 1.0f);
          switch (clip_for(a.clip)) {
            case Clip::horn:
              horn = true;
              return;
            case Clip::music:
              theme = std::max(theme, volume);
              return;
            case Clip::click:
            case Clip::beep: {
              playing.push_back(&a);
              const bool click = clip_for(a.clip) == Clip::click;
              // A script's click for a press already clicked as the finger went down is not doubled.
              const bool clicked = click && engine.unscaled_time() - pressed_at_ < kPressClick;
              if (!clicked && std::find(sources_.begin(), sources_.end(), &a) == sources_.end())
                shots.emplace_back(click ? audio::Effect::click : audio::Effect::beep, volume);
              return;
            }
          }
        });
  sources_ = std::move(playing);

  // The vehicle, and what its changes of speed say happened.
  audio::VehicleState v;
  if (DrivingController* d = active_vehicle(engine)) {
    v.present = true;
    v.speed = d->speed;
    v.throttle = d->throttle;
    v.brake = d->brake;
    v.position = d->object().position();
  }
  // Game time: what the physics moved the vehicle by since the last update.
  const double now = engine.time();
  const float seconds = game_time_ < 0.0 ? 0.0f : static_cast<float>(now - game_time_);
  game_time_ = now;
  for (const auto& heard : moments_.observe(v, seconds)) shots.emplace_back(heard.effect, heard.strength);
  // While the game stands still (paused, time scale 0) the engine idles and nothing backs up.
  audio::VehicleState sounding = v;
  if (engine.time_scale() <= 0.0f) sounding.speed = sounding.throttle = sounding.brake = 0.0f;

  // A level's outcome as its panel comes up; the coins tick as the HUD counts them up.
  const Hud& hud = engine.hud();
  const int outcome = static_cast<int>(hud.outcome);
  if (outcome != outcome_ || (hud.outcome != Outcome::none && hud.outcome_since != outcome_since_)) {
    if (hud.outcome != Outcome::none)
      shots.emplace_back(hud.outcome == Outcome::completed ? audio::Effect::success : audio::Effect::failure,
                         1.0f);
    ticked_ = 0;
  }
  outcome_ = outcome;
  outcome_since_ = hud.outcome_since;
  if (hud.outcome == Outcome::completed && hud.earned > 0) {
    const int counted = counted_coins(hud.earned, engine.unscaled_time() - hud.outcome_since);
    const int ticks = static_cast<int>(static_cast<long long>(counted) * kCoinTicks / hud.earned);
    if (ticks > ticked_) shots.emplace_back(audio::Effect::coin, 1.0f);
    ticked_ = ticks;
  }

  // The music of the screen; a scene's own theme sets its level.
  const int style = theme >= 0.0f ? 0 : music_style(v.present, scenes::active_build_index());
  auto loop = music_loop(style);
  const float music = listener * (theme >= 0.0f ? theme : 1.0f) * (v.present ? kDrivingMusic : 1.0f);

  output_->while_silent([&] {
    mixer_->set_levels(music, listener);
    mixer_->set_vehicle(sounding);
    mixer_->set_horn(horn);
    for (const auto& [effect, gain] : shots) mixer_->play(effect, gain);
    mixer_->set_music(loop);
  });
}

void Audio::suspend(bool suspended) {
  if (suspended == suspended_) return;
  suspended_ = suspended;
  if (mixer_) output_->while_silent([&] { mixer_->set_paused(suspended); });
  output_->set_paused(suspended);
}

}  // namespace hl
