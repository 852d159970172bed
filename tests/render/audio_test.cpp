// The game's sound measured as numbers: the engine's pitch and loudness follow the vehicle, the
// music loops without a seam, the listener volume scales what is heard, the mix stays finite and
// under its ceiling, the same inputs give the same samples whatever the output's block size, and
// the game's moments (hits, brakes, panels, presses, the background) are heard when they happen.
#include "audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "audio_measure.h"
#include "audio_mixer.h"
#include "audio_synth.h"
#include "hl/hud.h"
#include "support/engine_fixture.h"

namespace hl {
namespace {

using namespace audio;
constexpr int kRate = 16000;

std::vector<float> engine_at(float speed, float throttle, double seconds = 0.7) {
  EngineVoice e(kRate);
  e.set(speed, throttle, true);
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (float& v : x) v = e.next();
  return {x.begin() + kRate * 4 / 10, x.end()};  // once the revs have settled
}

std::vector<float> pull(Mixer& m, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  m.mix(x.data(), static_cast<int>(x.size()));
  return x;
}

// The measured repetition rate is the engine's firing rate, and it rises with the road speed
// within each gear; backing up and revving at a standstill are above idle.
TEST(EngineSound, PitchFollowsTheRevsAndRisesWithSpeedInEachGear) {
  const EngineSettings s;
  const float idle = pitch(engine_at(0.0f, 0.0f), kRate, 20.0f, 150.0f);
  EXPECT_NEAR(idle, s.idle_rpm / 20.0f, 1.0f);  // six cylinders fire three times a revolution
  const std::vector<std::vector<float>> gears = {{0.8f, 1.6f, 2.4f}, {5.6f, 6.8f, 8.0f}};
  for (const auto& speeds : gears) {
    float last = 0.0f;
    for (float v : speeds) {
      const float f = pitch(engine_at(v, 0.5f), kRate, 20.0f, 150.0f);
      EXPECT_NEAR(f, engine_rpm(s, v, 0.5f) / 20.0f, 0.03f * f) << v << " m/s";
      EXPECT_GT(f, last * 1.08f) << v << " m/s";
      last = f;
    }
  }
  EXPECT_GT(pitch(engine_at(-3.0f, 0.0f), kRate, 20.0f, 150.0f), idle * 1.5f);
  EXPECT_GT(pitch(engine_at(0.0f, 1.0f), kRate, 20.0f, 150.0f), idle * 1.3f);
}

// Load makes the engine louder and rougher (more energy in the fast changes) at the same speed.
TEST(EngineSound, ThrottleAddsVolumeAndRoughness) {
  auto roughness = [](const std::vector<float>& x) {
    std::vector<float> d(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) d[i] = x[i + 1] - x[i];
    return rms(d);
  };
  const auto coasting = engine_at(5.0f, 0.0f), pulling = engine_at(5.0f, 1.0f);
  EXPECT_GT(rms(pulling), 1.5f * rms(coasting));
  EXPECT_GT(roughness(pulling) / rms(pulling), 1.2f * roughness(coasting) / rms(coasting));
}

// Played over and over, a loop is the same as the music played on without end: what rings past
// its end comes in at its start.
TEST(Music, EveryStyleLoopsWithoutASeam) {
  for (int style = 0; style < kMusicStyles; ++style) {
    const auto loop = render_music(style, 8000).samples;
    const auto played_on = render_music(style, 8000, 3, false).samples;
    ASSERT_EQ(played_on.size(), 3 * loop.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < loop.size(); ++i)
      worst = std::max(worst, std::abs(loop[i] - played_on[loop.size() + i]));
    EXPECT_LT(worst, 1e-5f) << "style " << style;
    EXPECT_GT(rms(loop), 0.01f) << "style " << style;
  }
}

struct Busy {
  const char* what;
  std::function<void(Mixer&)> set;
  bool balanced;  // a moment a player meets: the sum stays under the ceiling before the limiter
};

// Everything at once stays finite and under -1 dBFS; the mixes a player meets get there without
// the limiter, with the music under the effects.
TEST(Mix, StaysFiniteAndUnderTheCeiling) {
  const auto loop = std::make_shared<const std::vector<float>>(render_music(1, kRate).samples);
  const std::vector<Busy> cases = {
      {"cruising with music and horn",
       [&](Mixer& m) {
         m.set_levels(0.6f, 1.0f);
         m.set_music(loop);
         m.set_vehicle({true, 8.0f, 0.7f, 0.0f, {}});
         m.set_horn(true);
       },
       true},
      {"backing into something",
       [&](Mixer& m) {
         m.set_levels(0.6f, 1.0f);
         m.set_music(loop);
         m.set_vehicle({true, -4.0f, 0.0f, 1.0f, {}});
         m.play(Effect::thump);
         m.play(Effect::brake_hiss);
       },
       true},
      {"everything at once",
       [&](Mixer& m) {
         m.set_levels(1.0f, 1.0f);
         m.set_music(loop);
         m.set_vehicle({true, 3.0f, 1.0f, 0.0f, {}});
         m.set_horn(true);
         for (int e = 0; e < kEffectCount; ++e) m.play(static_cast<Effect>(e));
       },
       false},
  };
  for (const Busy& c : cases) {
    Mixer m(kRate);
    c.set(m);
    const auto x = pull(m, 2.0);
    for (float v : x) ASSERT_TRUE(std::isfinite(v)) << c.what;
    EXPECT_LE(peak(x), Mixer::kCeiling) << c.what;
    if (c.balanced) {
      EXPECT_LT(m.take_peak_before_limit(), Mixer::kCeiling) << c.what;
    }
  }
  Mixer music(kRate), engine(kRate);
  music.set_levels(0.6f, 0.0f);
  music.set_music(loop);
  engine.set_levels(0.0f, 1.0f);
  engine.set_vehicle({true, 8.0f, 0.5f, 0.0f, {}});
  EXPECT_LT(rms(pull(music, 3.0)), rms(pull(engine, 3.0)));
}

// The output may ask for any number of samples at a time: the sound is the same sample for sample.
TEST(Mix, SameSamplesWhateverTheBlockSize) {
  const auto loop = std::make_shared<const std::vector<float>>(render_music(0, kRate).samples);
  auto play = [&](int block) {
    Mixer m(kRate);
    m.set_levels(0.5f, 0.8f);
    m.set_music(loop);
    m.set_vehicle({true, 4.0f, 0.6f, 0.0f, {}});
    m.set_horn(true);
    m.play(Effect::success);
    std::vector<float> x(static_cast<std::size_t>(kRate));
    for (std::size_t at = 0; at < x.size();) {
      const int n = std::min(block + static_cast<int>(at % 7), static_cast<int>(x.size() - at));
      m.mix(x.data() + at, n);
      at += static_cast<std::size_t>(n);
    }
    return x;
  };
  const auto whole = play(kRate);
  EXPECT_EQ(play(128), whole);
  EXPECT_EQ(play(1), whole);
}

struct Step {
  const char* what;
  float speed;   // m/s
  float metres;  // moved since the last step
  Effect heard;  // what is heard at the step, when anything is
  bool expected;
};

// The moments found from the vehicle's speed, a step of 1/60 s at a time, each case from a
// vehicle cruising at 8 m/s.
TEST(DrivingMoments, HitsBrakesAndMovingOffAreHeardOnce) {
  const std::vector<std::vector<Step>> runs = {
      // A wall: 8 m/s lost in one step.
      {{"hit", 0.0f, 0.1f, Effect::thump, true}},
      // Braking at 9 m/s² to a stop: the brakes hiss once, at the stop, and no hit is heard.
      {{"braking", 7.85f, 0.13f, Effect::thump, false},
       {"stopping", 0.1f, 0.01f, Effect::brake_hiss, true},
       {"standing", 0.0f, 0.0f, Effect::brake_hiss, false}},
      // A script puts the vehicle elsewhere, standing: neither a hit nor a stop.
      {{"placed", 0.0f, 40.0f, Effect::thump, false},
       {"placed, standing", 0.0f, 0.0f, Effect::brake_hiss, false}},
  };
  for (const auto& run : runs) {
    DrivingMoments m;
    glm::vec3 at{0.0f};
    m.observe({true, 8.0f, 0.5f, 0.0f, at}, 1.0f / 60.0f);
    for (const Step& s : run) {
      at.z += s.metres;
      const auto heard = m.observe({true, s.speed, 0.0f, 0.0f, at}, 1.0f / 60.0f);
      const bool found =
          std::any_of(heard.begin(), heard.end(), [&](const auto& h) { return h.effect == s.heard; });
      EXPECT_EQ(found, s.expected) << s.what;
      if (s.heard == Effect::thump && s.expected) {
        EXPECT_FLOAT_EQ(heard[0].strength, 1.0f);
      }
    }
  }
  // Moving off after standing: the brakes are let off.
  DrivingMoments m;
  for (int i = 0; i < 60; ++i) m.observe({true, 0.0f, 0.0f, 0.0f, {}}, 1.0f / 60.0f);
  const auto heard = m.observe({true, 0.4f, 0.6f, 0.0f, {0, 0, 0.01f}}, 1.0f / 60.0f);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].effect, Effect::release_hiss);
}

// A sound card that plays nothing: the test asks it for samples as its thread would.
class TestOutput final : public AudioOutput {
 public:
  bool open(int, Mix mix, std::string&) override {
    mix_ = std::move(mix);
    return true;
  }
  [[nodiscard]] int rate() const override { return kRate; }
  void while_silent(const std::function<void()>& change) override { change(); }
  void set_paused(bool paused) override { paused_ = paused; }
  std::vector<float> pull(double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    mix_(x.data(), static_cast<int>(x.size()));
    return x;
  }
  Mix mix_;
  bool paused_ = false;
};

class AudioFollowsTheGame : public test::EngineTest {
 protected:
  void SetUp() override {
    add_scene("Level", R"({"objects": [
      {"name": "Truck", "components": [{"type": "RigidBody"}, {"type": "DrivingController"}]},
      {"name": "Horn", "components": [{"type": "AudioSource", "clip": "truck_horn", "loop": true}]}]})");
    load("Level");
    AudioSource::set_listener_volume(1.0f);
  }
  void TearDown() override {
    AudioSource::set_listener_volume(1.0f);
    engine_->hud() = {};
  }

  // A mixer on the test's output.
  struct Heard {
    std::unique_ptr<Audio> audio;
    TestOutput* out;
  };
  Heard listen() {
    auto output = std::make_unique<TestOutput>();
    TestOutput* out = output.get();
    auto audio = std::make_unique<Audio>(std::move(output));
    std::string error;
    EXPECT_TRUE(audio->open(error));
    return {std::move(audio), out};
  }
  // `seconds` of frames, the mixer following the scene after each.
  std::vector<float> play(Heard& h, double seconds, const Button* pressed = nullptr) {
    std::vector<float> x;
    for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
      frames(1);
      h.audio->update(*engine_, pressed);
      const auto part = h.out->pull(1.0 / 60.0);
      x.insert(x.end(), part.begin(), part.end());
    }
    return x;
  }
  void outcome(Outcome o, int earned) {
    engine_->hud().outcome = o;
    engine_->hud().earned = earned;
    engine_->hud().outcome_since = engine_->unscaled_time();
  }
};

// The listener volume (the "music" setting) scales all that is heard, music and engine alike.
TEST_F(AudioFollowsTheGame, VolumeFollowsTheSetting) {
  auto at_volume = [&](float volume) {
    AudioSource::set_listener_volume(volume);
    Heard h = listen();
    find("Truck").get_component<DrivingController>()->speed = 6.0f;
    play(h, 0.25);
    return play(h, 1.0);
  };
  const auto full = at_volume(1.0f), half = at_volume(0.5f), none = at_volume(0.0f);
  EXPECT_GT(rms(full), 0.01f);
  EXPECT_NEAR(rms(half) / rms(full), 0.5f, 0.01f);
  EXPECT_EQ(peak(none), 0.0f);
}

struct Moment {
  const char* what;
  std::function<void()> both;  // at the moment, in the session heard against as well
  std::function<void()> only;  // at the moment, in the session under test alone
  bool press = false;          // a UI button goes down with it
};

// The horn source, a level's outcome, the coins counted up and a button going down are each
// heard: the sound differs from the same session without them from that moment on, and not before.
TEST_F(AudioFollowsTheGame, HornOutcomesCoinsAndPressesAreHeardWhenTheyHappen) {
  Button button;
  const std::vector<Moment> moments = {
      {"horn", [] {}, [&] { find("Horn").get_component<AudioSource>()->play(); }},
      {"completed", [] {}, [&] { outcome(Outcome::completed, 0); }},
      {"failed", [] {}, [&] { outcome(Outcome::failed, 0); }},
      {"coins counted up", [&] { outcome(Outcome::completed, 0); }, [&] { engine_->hud().earned = 1000; }},
      {"pressed", [] {}, [] {}, true},
  };
  for (const Moment& m : moments) {
    auto session = [&](bool under_test) {
      load("Level");
      engine_->hud() = {};
      Heard h = listen();
      auto heard = play(h, 0.5);
      m.both();
      if (under_test) m.only();
      const auto after = play(h, 0.5, under_test && m.press ? &button : nullptr);
      heard.insert(heard.end(), after.begin(), after.end());
      return heard;
    };
    const auto base = session(false), changed = session(true);
    const std::size_t at = base.size() / 2;
    EXPECT_TRUE(std::equal(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(at), changed.begin()))
        << m.what;
    std::vector<float> d(base.size() - at);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = changed[at + i] - base[at + i];
    EXPECT_GT(peak(d), 0.02f) << m.what;
  }
}

// In the background the mix stops its output and falls silent; it comes back where it was.
TEST_F(AudioFollowsTheGame, PausesAndResumes) {
  Heard h = listen();
  play(h, 0.5);
  h.audio->suspend(true);
  EXPECT_TRUE(h.out->paused_);
  h.out->pull(0.2);
  EXPECT_EQ(peak(h.out->pull(0.5)), 0.0f);
  h.audio->suspend(false);
  EXPECT_FALSE(h.out->paused_);
  EXPECT_GT(rms(play(h, 0.5)), 0.005f);
}

}  // namespace
}  // namespace hl
