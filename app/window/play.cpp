#include "window/play.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "ads_commands.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/physics.h"
#include "hl/picture.h"
#include "hl/sandbox.h"
#include "hl/window.h"
#include "hud_guide.h"
#include "player.h"
#include "recorder.h"

namespace hl {
namespace {

constexpr const char* kNoDisplay =
    "haulage: the game window could not be opened: %s\n"
    "On a machine without a display, play the headless demo instead: ./run.sh --headless\n"
    "(or: haulage --headless --script assets/demo.scenario)\n";

constexpr double kMostOwed = 0.25;       // seconds of real time a frame may play at the most
constexpr double kSuspendedPace = 0.05;  // seconds between frames while the game stands still
constexpr int kFastTicks = 4;            // ticks a frame as fast as the machine draws

// The window, or null when it cannot be opened, having said why. A scenario's ends with its
// process on SIGINT and SIGTERM; the game's is closed by them, as by the player.
std::shared_ptr<GameWindow> open_window(const PlayOptions& o, bool scenario) {
  WindowSettings s;
  s.signals_close = !scenario;
  s.fullscreen = o.fullscreen;
  s.width = o.size.x;
  s.height = o.size.y;
  s.pixels_per_dp = o.pixels_per_dp;
  s.safe_area = o.safe_area;
  s.quality = o.quality == "low" ? Quality::low : o.quality == "high" ? Quality::high : Quality::automatic;
  auto opened = GameWindow::open(s);
  if (!opened.ok()) {
    std::fprintf(stderr, kNoDisplay, opened.error().c_str());
    return nullptr;
  }
  return std::move(opened).value();
}

// The window a scenario plays in, and where its screenshots go.
struct WindowHolder {
  std::shared_ptr<GameWindow> window;
  PngWriter* png = nullptr;
  HudGuide hud;
  Picture last;  // the last screenshot, for pixel checks
};

void screenshot(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  if (w.size() != 1) r.malformed("usage: screenshot FILE");
  auto& holder = r.state<WindowHolder>("window");
  if (!holder.window) {
    std::printf("screenshot %s skipped: no window in a headless run\n", w[0].c_str());
    return;
  }
  Player& player = player_of(r);
  const std::string where = holder.png->where(w[0]);
  holder.hud.refresh(r.engine());
  const Picture frame = holder.window->capture(r.engine(), *player.input, player.ui);
  std::string error;
  if (!holder.png->write(frame, w[0], error)) {
    r.check(false, "a screenshot in " + where, error);
    return;
  }
  // A blank frame is one colour, or nearly so; a full-screen panel with its text is not.
  const PictureStats stats = picture_stats(frame);
  bool drawn = stats.colours >= 16 && stats.dominant_share < 0.985f;
  r.check(drawn, "a picture in " + where + " that is not blank",
          std::to_string(stats.colours) + " colours, " +
              std::to_string(static_cast<int>(stats.dominant_share * 100)) + "% of it one colour");
  Log::info("Screenshot: " + where);
  holder.last = frame;
}

// expect colour X0 Y0 X1 Y1 R G B SHARE: at least SHARE of the last screenshot's pixels in the
// rectangle X0..X1, Y0..Y1 (fractions of the screen from its top left) are within 0.12 of the
// colour R G B (0..1) in each channel. Headless runs take no screenshots and skip it.
void expect_colour(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  if (w.size() != 8) r.malformed("usage: expect colour X0 Y0 X1 Y1 R G B SHARE");
  auto& holder = r.state<WindowHolder>("window");
  if (!holder.window) {
    std::printf("expect colour skipped: no window in a headless run\n");
    return;
  }
  if (holder.last.rgba.empty()) throw ScenarioError("expect colour needs a screenshot before it");
  float v[8];
  for (std::size_t i = 0; i < 8; ++i) v[i] = static_cast<float>(r.number(w[i]));
  const PictureRegion region{v[0], v[1], v[2], v[3]};
  const float share = colour_share(holder.last, region, v + 4, 0.12f);
  r.check(share >= v[7], "at least " + w[7] + " of the region in colour " + w[4] + " " + w[5] + " " + w[6],
          std::to_string(share));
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

// What the game in its window keeps, made before it.
struct GameKeeps {
  std::unique_ptr<ProgressStore> store;
  std::unique_ptr<Recorder> recorder;
};

// The game with what it keeps, which outlives it.
class KeptGame final : private GameKeeps, public WindowGame {
 public:
  KeptGame(GameKeeps keeps, const RunOptions& run, HeadlessApp& app)
      : GameKeeps(std::move(keeps)), WindowGame(run, *store, app, recorder.get()) {}
};

// A scenario watched in the window: the runner plays the frames each of the window's frames owes,
// and the player's input taken in since reaches the game before the next of them (held back
// while a line plays frames of its own, so that it comes between lines, where a recording can
// write it).
class WindowScenario final : public WindowSession {
 public:
  WindowScenario(const RunOptions& run, std::shared_ptr<GameWindow> window, PngWriter& png) : runner_(run) {
    auto& holder = runner_.state<WindowHolder>("window");
    holder.window = std::move(window);
    holder.png = &png;
    runner_.around_frames(
        [this] {
          if (runner_.line_plays_frames()) return;
          Player& player = player_of(runner_);
          for (const PlayerInput& in : waiting_) play_input(runner_.engine(), player, in);
          waiting_.clear();
        },
        nullptr);
  }

  [[nodiscard]] bool begin() { return runner_.begin(); }
  bool take_input(GameWindow& window) override { return window.poll(waiting_); }
  bool play(int ticks) override { return runner_.play(ticks); }
  void draw(GameWindow& window) override {
    if (!runner_.started()) return;  // nothing to show before a line has started the game
    Player& player = player_of(runner_);
    runner_.state<WindowHolder>("window").hud.refresh(runner_.engine());
    window.draw(runner_.engine(), *player.input, player.ui);
  }
  int stop() override {
    // Closed by the player: the scenario plays on to its end without the window.
    while (runner_.play(std::numeric_limits<long long>::max())) {
    }
    return runner_.finish();
  }
  [[nodiscard]] int ticks_per_second() const override { return runner_.options().fps; }

 private:
  ScenarioRunner runner_;
  std::vector<PlayerInput> waiting_;
};

}  // namespace

void register_screen_commands() {
  // A screenshot belongs to the window: a recording, replayed headless, leaves it out.
  ScenarioRunner::add_command("screenshot", screenshot, false);
  ScenarioRunner::add_command("expect drawn", expect_drawn);
  ScenarioRunner::add_command("expect colour", expect_colour, false);
}

WindowFrames::WindowFrames(std::shared_ptr<GameWindow> window, std::unique_ptr<WindowSession> session,
                           Pacing pacing, std::function<void(int)> ended)
    : session_(std::move(session)), window_(std::move(window)), pacing_(pacing), ended_(std::move(ended)) {}

bool WindowFrames::frame(double now) {
  if (over_) return false;
  if (!session_->take_input(*window_)) return end();
  if (pacing_ == Pacing::real_time && window_->in_background()) {
    if (!suspended_) {
      suspended_ = true;
      session_->suspend();
      window_->suspend_sound(true);
    }
    // The time in the background passes unowed.
    started_ = true;
    last_ = now;
    owed_ = 0.0;
    return true;
  }
  if (suspended_) {
    suspended_ = false;
    window_->suspend_sound(false);
  }
  const bool more = session_->play(ticks_due(now));
  session_->draw(*window_);
  return more || end();
}

double WindowFrames::pace() const {
  if (pacing_ == Pacing::fast) return 0.0;
  return suspended_ ? kSuspendedPace : 1.0 / session_->ticks_per_second();
}

int WindowFrames::ticks_due(double now) {
  if (pacing_ == Pacing::fast) return kFastTicks;
  if (started_) owed_ = std::min(owed_ + (now - last_), kMostOwed);
  started_ = true;
  last_ = now;
  const double tick = 1.0 / session_->ticks_per_second();
  int ticks = 0;
  for (; owed_ >= tick; owed_ -= tick) ++ticks;
  return ticks;
}

bool WindowFrames::end() {
  over_ = true;
  const int code = session_->stop();
  if (ended_) ended_(code);
  return false;
}

WindowGame::WindowGame(const RunOptions& run, ProgressStore& store, HeadlessApp& app, Recorder* recorder)
    : app_(app), store_(store) {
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
  player_.driving = attach_driving(*engine_, player_.input);
  player_.ads = ads_.get();
  player_.consent = consent_.get();
  player_.recorder = recorder;
  player_.store_host = run.store_host;
}

WindowGame::~WindowGame() {
  // The window may have put itself in front of the ad service: it takes itself away when it goes.
  if (ads::service() == ads_.get()) ads::install(nullptr);
  if (consent::service() == consent_.get()) consent::install(nullptr);
}

Result<void> WindowGame::start() {
  if (auto loaded = engine_->load_settings(); !loaded.ok()) return loaded;
  if (engine_->build_list().empty()) return failure("the build list in settings.json names no scene");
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

bool WindowGame::play(int frames) {
  for (int i = 0; i < frames; ++i) engine_->step();
  saving_.check(store_);
  return !app_.quit_requested;
}

void WindowGame::suspend() { engine_->deliver_posted(); }

void WindowGame::draw(GameWindow& window) {
  hud_.refresh(*engine_);
  // The player is told while progress is not being kept, and why (the store's message).
  window.show_notice(saving_.unsaved() ? "Progress is not being saved.\n" + saving_.error() : "");
  window.draw(*engine_, *player_.input, player_.ui);
}

int WindowGame::stop() {
  if (player_.recorder) player_.recorder->finish(*engine_);
  saving_.check(store_);
  return saving_.unsaved() ? kExitUnsaved : 0;
}

int WindowGame::ticks_per_second() const { return engine_->ticks_per_second(); }

void start_in_window(const PlayOptions& options, WindowPlatform& platform, std::function<void(int)> ended) {
  auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "haulage: %s\n", message.c_str());
    ended(2);
  };
  StoreHost& host = platform.store_host();
  auto opened = open_durable_store(options.run.prefs ? *options.run.prefs : host.default_path(), &host);
  if (!opened.ok()) return fail(opened.error());
  GameKeeps keeps{std::move(opened).value(), nullptr};
  if (options.run.record) {
    auto recording = Recorder::open(*options.run.record);
    if (!recording.ok()) return fail(recording.error());
    keeps.recorder = std::move(recording).value();
  }
  RunOptions run = options.run;
  run.store_host = &host;
  auto game = std::make_unique<KeptGame>(std::move(keeps), run, platform.app());
  platform.attach(game->engine());
  std::shared_ptr<GameWindow> window = open_window(options, false);
  if (!window) return ended(2);
  if (auto started = game->start(); !started.ok()) return fail(started.error());
  platform.loop().run(std::make_unique<WindowFrames>(std::move(window), std::move(game), Pacing::real_time,
                                                     std::move(ended)));
}

void start_scenario_in_window(const PlayOptions& options, WindowPlatform& platform,
                              std::function<void(int)> ended) {
  std::shared_ptr<GameWindow> window = open_window(options, true);
  if (!window) return ended(2);
  RunOptions run = options.run;
  run.store_host = &platform.store_host();
  auto scenario = std::make_unique<WindowScenario>(run, window, platform.screenshots());
  if (!scenario->begin()) {
    ended(scenario->stop());
    return;
  }
  const Pacing pacing = options.fast ? Pacing::fast : Pacing::watched;
  platform.loop().run(
      std::make_unique<WindowFrames>(std::move(window), std::move(scenario), pacing, std::move(ended)));
}

}  // namespace hl
