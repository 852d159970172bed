#include "window/play.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ads_commands.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/physics.h"
#include "hl/sandbox.h"
#include "hl/window.h"
#include "player.h"
#include "recorder.h"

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
  Player& player = player_of(r);
  std::filesystem::path file = screenshot_path(w[0]);
  PictureStats stats;
  std::string error;
  bool written = holder.window->screenshot(r.engine(), *player.input, player.ui, file, stats, error);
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
  // A screenshot belongs to the window: a recording, replayed headless, leaves it out.
  ScenarioRunner::add_command("screenshot", screenshot, false);
  ScenarioRunner::add_command("expect drawn", expect_drawn);
}

int play_scenario_in_window(const PlayOptions& options) {
  std::string error;
  std::shared_ptr<GameWindow> window = GameWindow::open(window_settings(options), error);
  if (!window) {
    std::fprintf(stderr, kNoDisplay, error.c_str());
    return 2;
  }
  ScenarioRunner runner(options.run);
  runner.state<WindowHolder>("window").window = window;
  Player& player = player_of(runner);
  ScenarioRunner* r = &runner;
  GameWindow* win = window.get();
  const bool fast = options.fast;
  auto open = std::make_shared<bool>(true);
  auto frame = std::make_shared<long long>(0);
  auto waiting = std::make_shared<std::vector<PlayerInput>>();
  // Before each frame the player's input (held back while a line plays frames of its own); after
  // it, the frame drawn, in real time unless fast.
  runner.around_frames(
      [=, &player] {
        // Closed by the player: the scenario plays on without it.
        if (*open && !win->poll(*waiting)) *open = false;
        if (r->line_plays_frames()) return;
        for (const PlayerInput& in : *waiting) play_input(r->engine(), player, in);
        waiting->clear();
      },
      [=, &player] {
        if (!*open) return;
        long long n = (*frame)++;
        if (!fast || n % 4 == 0) win->draw(r->engine(), *player.input, player.ui);
        if (!fast) {
          double due = static_cast<double>(n + 1) / r->engine().ticks_per_second();
          double now = win->seconds();
          if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        }
      });
  return runner.run();
}

WindowGame::WindowGame(const RunOptions& run, ProgressStore& store, AppServices& app, Recorder* recorder) {
  EngineConfig config;
  config.ticks_per_second = run.fps;
  config.assets_dir = run.assets_dir;
  config.store = &store;
  config.app = &app;
  engine_ = std::make_unique<Engine>(config);
  ads::SandboxAdSettings ad_settings;
  ad_settings.close_after = 0.0;
  ads_ = std::make_unique<ads::SandboxAdService>(*engine_, ad_settings);
  consent::SandboxConsentSettings consent_settings;
  consent_settings.answer_after = 0.0;
  consent_ = std::make_unique<consent::SandboxConsentService>(*engine_, store, consent_settings);
  ads::install(ads_.get());
  consent::install(consent_.get());
  player_.driving = attach_driving(*engine_, *player_.input);
  player_.ads = ads_.get();
  player_.consent = consent_.get();
  player_.recorder = recorder;
}

WindowGame::~WindowGame() {
  // The window may have put itself in front of the ad service: it takes itself away when it goes.
  if (ads::service() == ads_.get()) ads::install(nullptr);
  if (consent::service() == consent_.get()) consent::install(nullptr);
}

std::string WindowGame::start() {
  if (std::string err = engine_->load_settings(); !err.empty()) return err;
  if (engine_->build_list().empty()) return "the build list in settings.json names no scene";
  // A recording starts as a headless run would play this game: its sandboxes set as here, the
  // physics on, and the first scene launched.
  if (Recorder* rec = player_.recorder) {
    rec->begin(*engine_);
    for (const auto& line : sandbox_setting_lines(ads_->settings(), consent_->settings()))
      rec->line(*engine_, line);
    rec->line(*engine_, {"physics", "on"});
    rec->line(*engine_, {"boot"});
  }
  return engine_->load_scene_now(engine_->build_list().front());
}

bool WindowGame::take_input(GameWindow& window) {
  std::vector<PlayerInput> input;
  bool open = window.poll(input);
  for (const PlayerInput& in : input) play_input(*engine_, player_, in);
  return open;
}

void WindowGame::play(int frames) {
  for (int i = 0; i < frames; ++i) engine_->step();
}

void WindowGame::draw(GameWindow& window) { window.draw(*engine_, *player_.input, player_.ui); }

void WindowGame::stop() {
  if (player_.recorder) player_.recorder->finish(*engine_);
}

int play_in_window(const PlayOptions& options) {
  auto opened = open_durable_store(options.run.prefs ? *options.run.prefs : default_store_path());
  if (!opened.store) {
    std::fprintf(stderr, "haulage: %s\n", opened.error.c_str());
    return 2;
  }
  std::unique_ptr<Recorder> recorder;
  if (options.run.record) {
    std::string error;
    recorder = Recorder::open(*options.run.record, error);
    if (!recorder) {
      std::fprintf(stderr, "haulage: %s\n", error.c_str());
      return 2;
    }
  }
  DesktopApp app;
  WindowGame game(options.run, *opened.store, app, recorder.get());
  app.attach(game.engine());
  std::string error;
  auto window = GameWindow::open(window_settings(options), error);
  if (!window) {
    std::fprintf(stderr, kNoDisplay, error.c_str());
    return 2;
  }
  if (std::string err = game.start(); !err.empty()) {
    std::fprintf(stderr, "haulage: %s\n", err.c_str());
    return 2;
  }
  // Fixed ticks of game time, drawn as often as the display allows.
  const double tick = 1.0 / game.engine().ticks_per_second();
  double last = window->seconds();
  double owed = 0.0;
  bool parked = false;  // minimised: the pause has been delivered and the game stands still
  while (!app.quit_requested) {
    if (!game.take_input(*window)) break;
    double now = window->seconds();
    owed = std::min(owed + (now - last), 0.25);
    last = now;
    if (window->minimised()) {
      game.play(parked ? 0 : 1);  // delivers the pause notification
      parked = true;
      owed = 0.0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    parked = false;
    int frames = 0;
    for (; owed >= tick; owed -= tick) ++frames;
    game.play(frames);
    game.draw(*window);
    double spare = tick - (window->seconds() - now);
    if (spare > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(spare - 0.001));
  }
  game.stop();
  return 0;
}

}  // namespace hl
