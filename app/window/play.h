// Playing in the game's window: the game itself from its first scene, or a scenario watched in
// the window. Only the haulage executable links this; the headless runner does without.
#pragma once

#include "scenario.h"

namespace hl {

struct PlayOptions {
  RunOptions run;     // script (for a scenario), prefs, fps, assets
  bool fast = false;  // a scenario as fast as the machine draws, not in real time
  bool fullscreen = false;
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
