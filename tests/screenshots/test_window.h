// The window the window tests draw in: no vertical sync to wait for, no sound.
#pragma once

#include <memory>
#include <string>

#include "hl/window.h"

namespace hl::test {

inline Result<std::unique_ptr<GameWindow>> open_test_window() {
  WindowSettings ws;
  ws.vsync = false;
  ws.audio = false;
  return GameWindow::open(ws);
}

}  // namespace hl::test
