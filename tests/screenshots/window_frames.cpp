// Frames drawn one after another in a real window (under Xvfb in CI) against a frame drawn by a
// window that has drawn nothing before: the view keeps its depth buffer from frame to frame, and
// nothing the earlier frames left in it may show or hide anything in a later one.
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

// The test city with the truck driving off under full throttle; `drawn` of the `steps` frames
// are drawn in a window of their own, the rest only played, and then the frame as it stands is
// written to `file`.
void play_and_photograph(int steps, int drawn, const std::filesystem::path& file) {
  auto store = hl::make_memory_store();
  hl::HeadlessApp app;
  hl::EngineConfig config;
  config.assets_dir = std::string(HAULAGE_TEST_DATA_DIR) + "/drive";
  config.store = store.get();
  config.app = &app;
  hl::Engine engine(config);
  ASSERT_TRUE(engine.load_settings().ok());
  auto driving = hl::attach_driving(engine, std::make_shared<hl::DrivingInput>());
  hl::DrivingInput& input = driving->input();
  hl::UiPointer ui;
  ASSERT_TRUE(engine.load_scene_now("DriveTest").ok());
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

// The frame after a run of frames (an even number, so that it is drawn in the same half of the
// depth range as a first frame) is the same, pixel for pixel, as the first frame of a new window.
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

}  // namespace
