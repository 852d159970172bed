#include "window/play.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "driving.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/physics.h"
#include "hl/sandbox.h"
#include "hl/window.h"

namespace hl {
namespace {

constexpr const char* kNoDisplay =
    "haulage: the game window could not be opened: %s\n"
    "On a machine without a display, play the headless demo instead: ./run.sh --headless\n"
    "(or: haulage --headless --script assets/demo.scenario)\n";

WindowSettings window_settings(const PlayOptions& o) {
  WindowSettings s;
  s.fullscreen = o.fullscreen;
  return s;
}

struct WindowHolder {
  std::shared_ptr<GameWindow> window;
};

std::filesystem::path screenshot_path(const std::string& file) {
  std::filesystem::path p = file;
  if (p.is_absolute()) return p;
  if (const char* dir = std::getenv("HAULAGE_SCREENSHOTS"); dir && *dir)
    return std::filesystem::path(dir) / p;
  return p;
}

void screenshot(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  if (w.size() != 1) r.malformed("usage: screenshot FILE");
  auto& holder = r.state<WindowHolder>("window");
  if (!holder.window) {
    std::printf("screenshot %s skipped: no window in a headless run\n", w[0].c_str());
    return;
  }
  DrivingRig& rig = driving_rig(r);
  std::filesystem::path file = screenshot_path(w[0]);
  PictureStats stats;
  std::string error;
  bool written = holder.window->screenshot(r.engine(), *rig.input, rig.ui, file, stats, error);
  if (!written) {
    r.check(false, "a screenshot in " + file.string(), error);
    return;
  }
  // A blank frame is one colour, or nearly so; a full-screen panel with its text is not.
  bool drawn = stats.colours >= 16 && stats.dominant_share < 0.985f;
  r.check(drawn, "a picture in " + file.string() + " that is not blank",
          std::to_string(stats.colours) + " colours, " +
              std::to_string(static_cast<int>(stats.dominant_share * 100)) + "% of it one colour");
  Log::info("Screenshot: " + file.string());
}

void expect_drawn(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  if (w.size() != 2 || (w[0] != "shapes" && w[0] != "widgets"))
    r.malformed("usage: expect drawn shapes|widgets N");
  auto& holder = r.state<WindowHolder>("window");
  if (!holder.window) throw ScenarioError("expect drawn needs the window: play without --headless");
  FrameReport f = holder.window->last_frame();
  long long at_least = r.integer(w[1]);
  int actual = w[0] == "shapes" ? f.shapes : f.widgets;
  r.check(actual >= at_least, "at least " + w[1] + " " + w[0] + " drawn", std::to_string(actual));
}

}  // namespace

void register_window_commands() {
  ScenarioRunner::add_command("screenshot", screenshot);
  ScenarioRunner::add_command("expect drawn", expect_drawn);
}

int play_scenario_in_window(const PlayOptions& options) {
  const bool fast = options.fast;
  const PlayOptions o = options;
  ScenarioRunner::add_setup([o, fast](ScenarioRunner& r) {
    std::string error;
    std::shared_ptr<GameWindow> window = GameWindow::open(window_settings(o), error);
    if (!window) throw ScenarioError("the game window could not be opened: " + error);
    r.state<WindowHolder>("window").window = window;
    DrivingRig& rig = driving_rig(r);
    rig.screen = glm::vec2(window->size());
    Engine* e = &r.engine();
    GameWindow* win = window.get();
    std::shared_ptr<DrivingInput> input = rig.input;
    UiPointer* ui = &rig.ui;
    auto frame = std::make_shared<long long>(0);
    const double tick = 1.0 / e->ticks_per_second();
    auto open = std::make_shared<bool>(true);
    // At the start of each frame: the player's input, then the state the last frame left.
    e->add_service_tick([=](double) {
      if (!*open) return;
      if (!win->poll(*e, *input, *ui)) {
        *open = false;  // closed by the player: the scenario plays on without it
        return;
      }
      long long n = (*frame)++;
      if (!fast || n % 4 == 0) win->draw(*e, *input, *ui);
      if (!fast) {
        double due = static_cast<double>(n + 1) * tick;
        double now = win->seconds();
        if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
      }
    });
  });
  ScenarioRunner runner(options.run);
  return runner.run();
}

int play_in_window(const PlayOptions& options) {
  auto opened = open_durable_store(options.run.prefs ? *options.run.prefs : default_store_path());
  if (!opened.store) {
    std::fprintf(stderr, "haulage: %s\n", opened.error.c_str());
    return 2;
  }
  DesktopApp app;
  EngineConfig config;
  config.ticks_per_second = options.run.fps;
  config.assets_dir = options.run.assets_dir;
  config.store = opened.store.get();
  config.app = &app;
  Engine engine(config);
  app.attach(engine);
  if (std::string err = engine.load_settings(); !err.empty()) {
    std::fprintf(stderr, "haulage: %s\n", err.c_str());
    return 2;
  }
  std::string error;
  auto window = GameWindow::open(window_settings(options), error);
  if (!window) {
    std::fprintf(stderr, kNoDisplay, error.c_str());
    return 2;
  }
  // The sandbox ad network and consent service, answered by the player in the window: ads stay
  // up until closed, the form until answered.
  ads::SandboxAdSettings ad_settings;
  ad_settings.close_after = 0.0;
  ads::SandboxAdService ad_service(engine, ad_settings);
  consent::SandboxConsentSettings consent_settings;
  consent_settings.answer_after = 0.0;
  consent::SandboxConsentService consent_service(engine, *opened.store, consent_settings);
  ads::install(&ad_service);
  consent::install(&consent_service);
  DrivingInput input;
  UiPointer ui;
  auto physics = attach_driving(engine, input);
  if (engine.build_list().empty()) {
    std::fprintf(stderr, "haulage: the build list in settings.json names no scene\n");
    return 2;
  }
  if (std::string err = engine.load_scene_now(engine.build_list().front()); !err.empty()) {
    std::fprintf(stderr, "haulage: %s\n", err.c_str());
    return 2;
  }
  // Fixed ticks of game time, drawn as often as the display allows.
  const double tick = 1.0 / engine.ticks_per_second();
  double last = window->seconds();
  double owed = 0.0;
  bool parked = false;  // minimised: the pause has been delivered and the game stands still
  while (!app.quit_requested) {
    if (!window->poll(engine, input, ui)) break;
    double now = window->seconds();
    owed = std::min(owed + (now - last), 0.25);
    last = now;
    if (window->minimised()) {
      if (!parked) engine.step();  // delivers the pause notification
      parked = true;
      owed = 0.0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    parked = false;
    while (owed >= tick) {
      engine.step();
      owed -= tick;
    }
    window->draw(engine, input, ui);
    double spare = tick - (window->seconds() - now);
    if (spare > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(spare - 0.001));
  }
  return 0;
}

}  // namespace hl
