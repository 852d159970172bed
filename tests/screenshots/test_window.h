// The window the window tests draw in: no vertical sync to wait for, no sound.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "hl/window.h"

namespace hl::test {

// The tests open one window after another in one process, which a player's game never does: on
// a loaded machine the virtual display has been seen to refuse the next connection for a moment
// just after the last window closed, so a window that does not open is tried again a few times.
inline Result<std::unique_ptr<GameWindow>> open_test_window() {
  WindowSettings ws;
  ws.vsync = false;
  ws.audio = false;
  auto opened = GameWindow::open(ws);
  for (int tries = 1; !opened.ok() && tries < 5; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * tries));
    opened = GameWindow::open(ws);
  }
  return opened;
}

}  // namespace hl::test
