// The game's window loop against the headless scenario runner: the same keys and clicks, given
// to the window as the desktop gives them and to the runner as scenario lines, drive the truck
// and its camera through the same places, frame for frame.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/window.h"
#include "recorder.h"
#include "scenario.h"
#include "screenshots/test_window.h"
#include "support/run_game.h"
#include "window/play.h"

namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(HAULAGE_TEST_DATA_DIR) / "drive";

// Where the truck and the camera are after a frame, and how they are turned.
struct Pose {
  glm::vec3 truck, camera;
  glm::quat truck_turn, camera_turn;
  bool operator==(const Pose&) const = default;
};

Pose pose_of(hl::Engine& engine) {
  hl::GameObject* truck = engine.find("Vehicles/Truck");
  hl::GameObject* camera = engine.find("Camera");
  if (!truck || !camera) throw std::runtime_error("DriveTest has no Vehicles/Truck or Camera");
  return {truck->position(), camera->position(), truck->rotation(), camera->rotation()};
}

// One thing the player does before a frame: as the window hears of it, and as a scenario line.
struct Act {
  int frame;
  std::function<void()> to_window;
  std::string line;
};

void push_key(SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = key;
  SDL_PushEvent(&e);
}

void push_click(int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void push_focus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

std::string fraction(int pixels, int of) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g",
                static_cast<double>(static_cast<float>(pixels) / static_cast<float>(of)));
  return buf;
}

TEST(WindowLoop, PlaysFrameForFrameAsTheRunner) {
  auto opened = hl::test::open_test_window();
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto window = std::move(opened).value();
  const glm::ivec2 size = window->size();
  // The accelerator pedal of the on-screen controls sits bottom right; a click there holds it.
  const int pedal_x = size.x * 93 / 100, pedal_y = size.y * 80 / 100;
  const std::vector<Act> acts = {
      {0, [] { push_key(SDL_SCANCODE_UP, true); }, "key Up down"},
      {50, [] { push_key(SDL_SCANCODE_A, true); }, "key A down"},
      {80, [] { push_key(SDL_SCANCODE_A, false); }, "key A up"},
      {90, [] { push_key(SDL_SCANCODE_UP, false); }, "key Up up"},
      {95, [&] { push_click(pedal_x, pedal_y, true); },
       "touch " + fraction(pedal_x, size.x) + " " + fraction(pedal_y, size.y) + " down"},
      {140, [] { push_key(SDL_SCANCODE_SPACE, true); }, "key Space down"},
      {150, [&] { push_click(pedal_x, pedal_y, false); },
       "touch " + fraction(pedal_x, size.x) + " " + fraction(pedal_y, size.y) + " up"},
  };
  const int frames = 180;

  // The window's loop, one frame a pass.
  std::vector<Pose> in_window;
  {
    auto store = hl::make_memory_store();
    hl::HeadlessApp app;
    hl::RunOptions run;
    run.assets_dir = kAssets;
    hl::WindowGame game(run, *store, app);
    ASSERT_EQ(game.start().error(), "");
    std::size_t next = 0;
    for (int f = 0; f < frames; ++f) {
      for (; next < acts.size() && acts[next].frame == f; ++next) acts[next].to_window();
      ASSERT_TRUE(game.take_input(*window));
      game.play(1);
      game.draw(*window);
      in_window.push_back(pose_of(game.engine()));
    }
  }

  // The runner, from a scenario that does the same.
  const fs::path script =
      fs::temp_directory_path() / ("haulage_window_loop." + std::to_string(getpid()) + ".scenario");
  {
    std::ofstream out(script);
    out << "assets " << kAssets.string() << "\nphysics on\nscene DriveTest\n";
    int at = 0;
    for (const Act& a : acts) {
      if (a.frame > at) out << "frames " << a.frame - at << "\n";
      at = a.frame;
      out << a.line << "\n";
    }
    out << "frames " << frames - at << "\n";
  }
  std::vector<Pose> in_runner;
  hl::RunOptions run;
  run.script = script;
  hl::ScenarioRunner runner(run);
  runner.around_frames(nullptr, [&] { in_runner.push_back(pose_of(runner.engine())); });
  ASSERT_EQ(runner.run(), 0);
  fs::remove(script);

  ASSERT_EQ(in_window.size(), in_runner.size());
  for (std::size_t f = 0; f < in_window.size(); ++f) {
    const Pose& w = in_window[f];
    const Pose& r = in_runner[f];
    ASSERT_TRUE(w == r) << "frame " << f + 1 << ": the truck at " << w.truck.x << " " << w.truck.z
                        << " in the window, " << r.truck.x << " " << r.truck.z
                        << " in the runner; the camera at " << w.camera.x << " " << w.camera.z
                        << " in the window, " << r.camera.x << " " << r.camera.z << " in the runner";
  }
  // The play was worth comparing: the truck drove off and turned, the pedal held down by the mouse
  // sped it up again, and the camera followed.
  auto step = [&](int f) { return glm::distance(in_window[f].truck, in_window[f - 1].truck); };
  EXPECT_GT(glm::length(in_window.back().truck), 10.0f);
  EXPECT_GT(step(139), step(100) * 1.2f);
  EXPECT_NE(in_window[60].truck_turn, in_window[0].truck_turn);
  EXPECT_GT(glm::length(in_window.back().camera - in_window.front().camera), 10.0f);
}

// The game played in its window and recorded: the player's clicks on the game's buttons, on the
// consent form and on an ad's close button, a key, the window losing focus and getting it back.
// The recording, replayed headless by the game itself, plays the same session and passes.
TEST(WindowLoop, ARecordedSessionReplaysHeadless) {
  auto opened = hl::test::open_test_window();
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto window = std::move(opened).value();
  const glm::vec2 size(window->size());
  auto at = [&](float x, float y) {
    return glm::ivec2(static_cast<int>(x * size.x), static_cast<int>(y * size.y));
  };
  auto click = [&](glm::ivec2 p) {
    push_click(p.x, p.y, true);
    push_click(p.x, p.y, false);
  };
  const fs::path file =
      fs::temp_directory_path() / ("haulage_window_record." + std::to_string(getpid()) + ".scenario");
  {
    auto opened_recorder = hl::Recorder::open(file);
    ASSERT_TRUE(opened_recorder.ok()) << opened_recorder.error();
    auto recorder = std::move(opened_recorder).value();
    auto store = hl::make_memory_store();
    hl::HeadlessApp app;
    hl::RunOptions run;
    run.assets_dir = HAULAGE_ASSETS_DIR;
    hl::WindowGame game(run, *store, app, recorder.get());
    ASSERT_EQ(game.start().error(), "");
    auto pass = [&](int frames) {
      ASSERT_TRUE(game.take_input(*window));
      game.play(frames);
      game.draw(*window);
    };
    // The first launch: the privacy policy accepted, then the consent form answered.
    pass(30);
    click(at(0.5f, 0.75f));
    pass(1);
    for (int i = 0; i < 100 && !game.consent().form_on_screen(); ++i) pass(6);
    ASSERT_TRUE(game.consent().form_on_screen());
    click(at(0.39f, 0.63f));
    pass(1);
    EXPECT_FALSE(game.consent().form_on_screen());
    // The splash's interstitial, closed by its button in the top right corner.
    for (int i = 0; i < 300 && !game.ads().on_screen(hl::ads::AdFormat::interstitial); ++i) pass(6);
    ASSERT_TRUE(game.ads().on_screen(hl::ads::AdFormat::interstitial));
    pass(30);
    click(glm::ivec2(static_cast<int>(size.x) - 45, 45));
    pass(1);
    EXPECT_FALSE(game.ads().on_screen(hl::ads::AdFormat::interstitial));
    push_key(SDL_SCANCODE_UP, true);
    pass(20);
    push_focus(false);
    pass(40);
    push_focus(true);
    push_key(SDL_SCANCODE_UP, false);
    pass(300);
    game.stop();
  }
  const std::string text = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const char* line : {"\nconsent answer accept\n", "\nclose-ad interstitial\n", "\ntouch 0.5 0.75 up\n",
                           "\nkey Up down\n", "\npause\n", "\nresume\n", "\nexpect scene "})
    EXPECT_NE(text.find(line), std::string::npos) << "no \"" << line << "\" in\n" << text;
  auto replayed = hl::test::run_headless("--script " + file.string());
  EXPECT_EQ(replayed.code, 0) << replayed.out << "\n" << text;
  EXPECT_NE(replayed.out.find(" passed, 0 failed"), std::string::npos) << replayed.out;
  if (!HasFailure()) fs::remove(file);
}

}  // namespace
