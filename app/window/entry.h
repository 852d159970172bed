// What main needs to play in the window, whichever of the build's window sources stands behind
// it: on the desktop load_window.cpp, which loads the window's module (play.cpp with desktop.cpp
// and the render target) when a window opens; no_window.cpp in a build without a window.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "hl/ui_layout.h"
#include "scenario.h"

namespace hl {

struct PlayOptions {
  RunOptions run;     // script (for a scenario), prefs, fps, assets
  bool fast = false;  // a scenario as fast as the machine draws, not in real time
  bool fullscreen = false;
  glm::ivec2 size{1280, 720};    // the window's, pixels
  float pixels_per_dp = 0.0f;    // the screen's (0: its short side is 360 dp)
  Insets safe_area;              // dp
  std::string quality = "auto";  // what the picture may cost: auto, low or high (hl::Quality)
};

// The game in its window, from the first scene of the build list, on the durable progress store
// (--prefs, or where the platform keeps it). Returns the exit code.
int play_in_window(const PlayOptions& options);
// A scenario played in the window: the same lines, commands and checks as headless.
int play_scenario_in_window(const PlayOptions& options);

// The scenario commands that need a window (screenshot FILE, expect drawn shapes|widgets N);
// headless runs skip screenshots and refuse the expectation.
void register_window_commands();

}  // namespace hl
