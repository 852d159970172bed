// Frames drawn one after another in a real window (under Xvfb in CI) against a frame drawn by a
// window that has drawn nothing before: nothing the earlier frames left may show or hide anything
// in a later one. And a frame that would show what the window shows already is not drawn, while
// any change of what it would show, or a window whose picture may be lost, is.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/physics.h"
#include "hl/picture.h"
#include "hl/ui_input.h"
#include "hl/window.h"
#include "screenshots/test_window.h"

namespace {

std::vector<char> bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test city's engine with driving set up, its scene loaded.
struct TestCity {
  std::unique_ptr<hl::ProgressStore> store = hl::make_memory_store();
  hl::HeadlessApp app;
  std::unique_ptr<hl::Engine> engine;
  std::unique_ptr<hl::Driving> driving;
  hl::UiPointer ui;
  TestCity() {
    hl::EngineConfig config;
    config.assets_dir = std::string(HAULAGE_TEST_DATA_DIR) + "/drive";
    config.store = store.get();
    config.app = &app;
    engine = std::make_unique<hl::Engine>(config);
    EXPECT_TRUE(engine->load_settings().ok());
    driving = hl::attach_driving(*engine, std::make_shared<hl::DrivingInput>());
    EXPECT_TRUE(engine->load_scene_now("DriveTest").ok());
  }
};

// The test city with the truck driving off under full throttle; `drawn` of the `steps` frames
// are drawn in a window of their own, the rest only played, and then the frame as it stands is
// written to `file`.
void play_and_photograph(int steps, int drawn, const std::filesystem::path& file) {
  TestCity city;
  hl::Engine& engine = *city.engine;
  hl::DrivingInput& input = city.driving->input();
  const hl::UiPointer& ui = city.ui;
  input.set_key(hl::DriveKey::accelerate, true);
  for (int i = 0; i < steps - drawn; ++i) engine.step();
  auto opened = hl::test::open_test_window();
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto window = std::move(opened).value();
  std::string error;
  for (int i = 0; i < drawn; ++i) {
    engine.step();
    window->draw(engine, input, ui);
  }
  const hl::Picture frame = window->capture(engine, input, ui);
  ASSERT_TRUE(hl::make_png_file_writer()->write(frame, file.string(), error)) << error;
  EXPECT_GT(hl::picture_stats(frame).colours, 8) << "a blank frame proves nothing";
}

// The frame after a run of frames is the same, pixel for pixel, as the first frame of a new window.
TEST(WindowFrames, AFrameAfterManyIsTheSameAsAFirstFrame) {
  // A folder of this run's own, kept when a check fails so that the two frames can be compared.
  const auto dir =
      std::filesystem::temp_directory_path() / ("haulage_window_frames." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int drawn : {2, 40}) {
    SCOPED_TRACE("frames drawn before: " + std::to_string(drawn));
    play_and_photograph(90, drawn, dir / "kept.png");
    play_and_photograph(90, 0, dir / "first.png");
    auto kept = bytes_of(dir / "kept.png"), first = bytes_of(dir / "first.png");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(kept == first) << "compare " << (dir / "kept.png") << " with " << (dir / "first.png");
  }
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

TEST(WindowFrames, OnlyAFrameThatChangesWhatTheWindowShowsIsDrawn) {
  TestCity city;
  hl::Engine& engine = *city.engine;
  auto& driving = city.driving;
  const hl::UiPointer& ui = city.ui;
  auto opened = hl::test::open_test_window();
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto window = std::move(opened).value();
  std::vector<hl::PlayerInput> input;
  auto drawn = [&] {
    window->draw(engine, driving->input(), ui);
    return window->last_frame().drawn;
  };
  auto window_event = [&](Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
    window->poll(input);
  };
  engine.step();
  window->poll(input);
  EXPECT_TRUE(drawn()) << "the first frame";
  const hl::Picture shown = window->capture(engine, driving->input(), ui);
  EXPECT_FALSE(drawn()) << "nothing changed";
  EXPECT_FALSE(drawn()) << "nothing changed again";
  EXPECT_TRUE(window->capture(engine, driving->input(), ui).rgba == shown.rgba)
      << "a frame not drawn is still the same frame when photographed";
  engine.step();  // the traffic car drives on
  EXPECT_TRUE(drawn()) << "the scene moved";
  EXPECT_FALSE(drawn());
  window_event(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_TRUE(drawn()) << "exposed: what the window showed may be gone";
  EXPECT_FALSE(drawn());
  window_event(SDL_WINDOWEVENT_RESTORED);
  EXPECT_TRUE(drawn()) << "restored";
  hl::DrivingController* truck = nullptr;
  for (hl::Scene* s : engine.scenes())
    for (const auto& r : s->roots)
      if (!truck) truck = r->get_component_in_children<hl::DrivingController>();
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(truck->object().get_component<hl::Model>(), nullptr);
  EXPECT_FALSE(drawn());
  truck->brake = 1.0f;  // only a light changes: the brake lights shine
  EXPECT_TRUE(drawn()) << "the brake lights came on";
}

}  // namespace
