// The game in its window sent to the background, on a clock of the test's own and a window that
// hands over the input the test gives it: nothing of the game advances there, and the scripts
// hear of it on the way out and back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/object.h"
#include "hl/script.h"
#include "hl/window.h"
#include "state_hash.h"
#include "window/play.h"

namespace {

struct Notes {
  std::vector<hl::PlayerInput> input;  // handed over at the next poll
  bool background = false;
  std::vector<std::string> sound;
  int drawn = 0;
};

class InputWindow final : public hl::GameWindow {
 public:
  explicit InputWindow(Notes& notes) : notes_(notes) {}
  bool poll(std::vector<hl::PlayerInput>& input) override {
    input.insert(input.end(), notes_.input.begin(), notes_.input.end());
    notes_.input.clear();
    return true;
  }
  void draw(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override { ++notes_.drawn; }
  hl::Picture capture(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override { return {}; }
  [[nodiscard]] hl::FrameReport last_frame() const override { return {}; }
  [[nodiscard]] glm::ivec2 size() const override { return {1280, 720}; }
  [[nodiscard]] bool in_background() const override { return notes_.background; }
  void show_notice(std::string) override {}
  void suspend_sound(bool suspended) override { notes_.sound.push_back(suspended ? "off" : "on"); }

 private:
  Notes& notes_;
};

// Takes down every pause (true) and resume (false) the scripts hear.
class PauseNotes final : public hl::Script {
 public:
  static inline std::vector<bool> heard;
  void on_application_pause(bool paused) override { heard.push_back(paused); }
};

TEST(Background, NothingAdvancesButThePauseAndTheResume) {
  auto store = hl::make_memory_store();
  hl::HeadlessApp app;
  hl::RunOptions run;
  run.assets_dir = std::string(HAULAGE_TEST_DATA_DIR) + "/drive";
  auto owned = std::make_unique<hl::WindowGame>(run, *store, app);
  hl::WindowGame& game = *owned;
  ASSERT_EQ(game.start().error(), "");
  hl::Engine& engine = game.engine();
  engine.create_object("PauseNotes").add<PauseNotes>();
  PauseNotes::heard.clear();
  Notes notes;
  hl::WindowFrames frames(std::make_shared<InputWindow>(notes), std::move(owned), hl::Pacing::real_time,
                          nullptr);
  const double tick = 1.0 / engine.ticks_per_second();
  double now = 0.0;

  // Driving off with the accelerator held; the key stays down throughout.
  notes.input.push_back(hl::input::Key{hl::DriveKey::accelerate, true});
  for (int i = 0; i < 60; ++i, now += tick) ASSERT_TRUE(frames.frame(now));
  const hl::GameObject* truck = engine.find("Vehicles/Truck");
  ASSERT_NE(truck, nullptr);
  ASSERT_GT(glm::length(truck->position()), 0.5f) << "the truck did not drive: the test proves nothing";

  // Ten seconds in the background, a frame every 50 ms as the loop gives them there.
  const std::uint64_t before = hl::state_hash(engine, nullptr);
  const long long frame_count = engine.frame_count();
  const int drawn = notes.drawn;
  notes.background = true;
  notes.input.push_back(hl::input::Background{true});
  const double out = now;
  for (int i = 0; i <= 200; ++i) {
    now = out + i * 0.05;
    ASSERT_TRUE(frames.frame(now));
    ASSERT_EQ(hl::state_hash(engine, nullptr), before) << "the game advanced " << now << " s in";
  }
  EXPECT_EQ(engine.frame_count(), frame_count);
  EXPECT_EQ(notes.drawn, drawn);
  EXPECT_EQ(PauseNotes::heard, std::vector<bool>{true}) << "the pause reaches the scripts on the way out";
  EXPECT_EQ(notes.sound, std::vector<std::string>{"off"});

  // Back: the resume in the first tick, the ten seconds not caught up, and driving on.
  notes.background = false;
  notes.input.push_back(hl::input::Background{false});
  now += tick;
  ASSERT_TRUE(frames.frame(now));
  EXPECT_EQ(engine.frame_count(), frame_count + 1);
  EXPECT_EQ(PauseNotes::heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(notes.sound, (std::vector<std::string>{"off", "on"}));
  const glm::vec3 back = truck->position();
  for (int i = 0; i < 10; ++i, now += tick) ASSERT_TRUE(frames.frame(now));
  EXPECT_GT(glm::distance(truck->position(), back), 0.05f);
}

}  // namespace
