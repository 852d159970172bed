// Playing in the game's window: the game itself from its first scene, or a scenario watched in
// the window. The haulage executable and the window tests link this; the headless runner does
// without.
#pragma once

#include <memory>

#include "hl/sandbox.h"
#include "player.h"
#include "scenario.h"

namespace hl {

class GameWindow;
class Recorder;

struct PlayOptions {
  RunOptions run;     // script (for a scenario), prefs, fps, assets
  bool fast = false;  // a scenario as fast as the machine draws, not in real time
  bool fullscreen = false;
};

// The game as its window plays it: the engine on `store` and `app`, the sandbox ad network and
// consent service answered by the player (ads stay up until closed, the form until answered), and
// driving set up with the physics on. The window's loop takes the player's input in, plays the
// frames real time owes and draws, over and over; each of those is one call here. With a
// `recorder`, the session is written down as a scenario that plays it again.
class WindowGame {
 public:
  WindowGame(const RunOptions& run, ProgressStore& store, AppServices& app, Recorder* recorder = nullptr);
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // Loads the settings and the first scene of the build list; an error message, empty on success.
  [[nodiscard]] std::string start();
  // The player's input since the last call; false once the player closed the window.
  bool take_input(GameWindow& window);
  void play(int frames);
  void draw(GameWindow& window);
  // The session is over: a recording gets the expectations of where it ended.
  void stop();

  [[nodiscard]] Engine& engine() { return *engine_; }
  [[nodiscard]] ads::SandboxAdService& ads() { return *ads_; }
  [[nodiscard]] consent::SandboxConsentService& consent() { return *consent_; }

 private:
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<ads::SandboxAdService> ads_;
  std::unique_ptr<consent::SandboxConsentService> consent_;
  Player player_;
};

// The game in its window, from the first scene of the build list, on the durable progress store
// (--prefs, or the per-user default). Returns the exit code.
int play_in_window(const PlayOptions& options);
// A scenario played in the window: the same lines, commands and checks as headless.
int play_scenario_in_window(const PlayOptions& options);
// The scenario commands that need a window (screenshot FILE, expect drawn shapes|widgets N);
// headless runs skip screenshots and refuse the expectation.
void register_window_commands();

}  // namespace hl
