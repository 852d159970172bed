// Playing in the game's window: the game itself from its first scene, or a scenario watched in
// the window. The haulage executable and the window tests link this; the headless runner does
// without. What differs from one platform to another comes in through a WindowPlatform (the
// desktop's is in desktop.cpp) and the window (GameWindow::open); the rest is the same everywhere.
#pragma once

#include <functional>
#include <memory>

#include "hl/main_loop.h"
#include "hl/sandbox.h"
#include "hud_guide.h"
#include "player.h"
#include "saving.h"
#include "scenario.h"
#include "window/entry.h"

namespace hl {

class GameWindow;
class PngWriter;
class Recorder;

// What a window's frames play: the game, or a scenario watched in the window.
class WindowSession {
 public:
  virtual ~WindowSession() = default;
  // The player's input since the last frame; false once the player closed the window.
  virtual bool take_input(GameWindow& window) = 0;
  // Plays `ticks` fixed ticks; false once the session has ended of itself (the game quit, the
  // scenario's file is done).
  virtual bool play(int ticks) = 0;
  // The app has gone to the background and stands still from now until it plays again: what it
  // has been told (the pause) reaches it now, without a tick.
  virtual void suspend() {}
  virtual void draw(GameWindow& window) = 0;
  // The session is over: it finishes what it owes and gives its exit code.
  virtual int stop() = 0;
  [[nodiscard]] virtual int ticks_per_second() const = 0;
};

// How a window's frames keep time.
enum class Pacing {
  real_time,  // the ticks real time owes; in the background none (the pause reaches the game
              // without a tick), no picture and no sound, and the time passes unowed
  watched,    // a scenario in real time: the ticks real time owes, in the background or not
  fast,       // a scenario as fast as the machine draws: four ticks a frame, no waiting
};

// The one frame function of the game in its window and of a scenario watched there: the player's
// input, then the fixed ticks owed since the last frame (at most a quarter of a second of them:
// a stall is not caught up, and what is less than a tick is carried over), then the picture. The
// game in the background stands still: the frame that finds it there suspends the session and
// the window's sound, and frames then only take the input until it is back (a browser's page,
// which gets no frames while hidden, calls the one that suspends it itself). Once the window is
// closed or the session has ended, it stops the session and hands `ended` its exit code.
class WindowFrames final : public LoopBody {
 public:
  WindowFrames(std::shared_ptr<GameWindow> window, std::unique_ptr<WindowSession> session, Pacing pacing,
               std::function<void(int code)> ended);
  bool frame(double now) override;
  [[nodiscard]] double pace() const override;

 private:
  int ticks_due(double now);
  bool end();
  std::unique_ptr<WindowSession> session_;
  std::shared_ptr<GameWindow> window_;  // after the session, so that it goes first
  Pacing pacing_;
  std::function<void(int)> ended_;
  double owed_ = 0.0;  // seconds of real time not yet played
  double last_ = 0.0;  // the clock at the last frame
  bool started_ = false;
  bool suspended_ = false;  // in the background: the pause has been delivered and the game stands still
  bool over_ = false;
};

// The game as its window plays it: the engine on `store` and `app`, the sandbox ad network and
// consent service answered by the player (ads stay up until closed, the form until answered), and
// driving set up with the physics on. With a `recorder`, the session is written down as a scenario
// that plays it again.
class WindowGame : public WindowSession {
 public:
  WindowGame(const RunOptions& run, ProgressStore& store, HeadlessApp& app, Recorder* recorder = nullptr);
  ~WindowGame() override;
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // Loads the settings and the first scene of the build list; a failure says what was refused.
  [[nodiscard]] Result<void> start();
  bool take_input(GameWindow& window) override;
  // False once the game has asked to quit.
  bool play(int frames) override;
  void suspend() override;
  void draw(GameWindow& window) override;
  // The session is over: a recording gets the expectations of where it ended. Exits 3 when
  // progress made is not in the store's file.
  int stop() override;
  [[nodiscard]] int ticks_per_second() const override;

  [[nodiscard]] Engine& engine() { return *engine_; }
  [[nodiscard]] ads::SandboxAdService& ads() { return *ads_; }
  [[nodiscard]] consent::SandboxConsentService& consent() { return *consent_; }

 private:
  HeadlessApp& app_;
  ProgressStore& store_;
  SavingReport saving_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<ads::SandboxAdService> ads_;
  std::unique_ptr<consent::SandboxConsentService> consent_;
  Player player_;
  HudGuide hud_;
};

// What the game in its window runs on beside the window itself; each platform's build puts its
// own behind it. It outlives the session: a browser's loop plays on after the start has returned.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;
  [[nodiscard]] virtual MainLoop& loop() = 0;
  // Where the progress store lives, and its flush.
  [[nodiscard]] virtual StoreHost& store_host() = 0;
  [[nodiscard]] virtual PngWriter& screenshots() = 0;
  // The app's services (links, quit, reachability); `attach` hooks them into the engine's frames
  // once it exists.
  [[nodiscard]] virtual HeadlessApp& app() = 0;
  virtual void attach(Engine& engine) = 0;
};

// The game in its window from the first scene of the build list, on the durable progress store
// (--prefs, or where the platform keeps it), its frames handed to the platform's loop; `ended`
// gets the exit code once the session is over: on the desktop before this returns, in a browser
// once the page's loop has played it out.
void start_in_window(const PlayOptions& options, WindowPlatform& platform,
                     std::function<void(int code)> ended);
// The scenario commands that need the window (screenshot FILE, expect drawn shapes|widgets N),
// in place of the ones a headless run has, which skip screenshots and refuse the expectation.
void register_screen_commands();

// A scenario played in the window: the same lines, commands and checks as headless.
void start_scenario_in_window(const PlayOptions& options, WindowPlatform& platform,
                              std::function<void(int code)> ended);

}  // namespace hl
