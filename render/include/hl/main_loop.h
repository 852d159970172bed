// What calls the game's frames, one frame of the display at a time. The desktop loops, waiting
// between frames as the body asks; a browser cannot loop or wait: its display calls each frame
// (emscripten_set_main_loop, on requestAnimationFrame) and the call must return.
#pragma once

#include <memory>

namespace hl {

// The work of one frame of the display: the player's input, the fixed ticks owed, the picture.
class LoopBody {
 public:
  virtual ~LoopBody() = default;
  // `now`: the loop's monotonic clock, in seconds. False once the session is over.
  virtual bool frame(double now) = 0;
  // Seconds from the start of this frame to the start of the next that the body asks for: a tick
  // when playing in real time, 0 as fast as the machine draws, longer while the game stands still.
  // A loop that the display paces may do without.
  [[nodiscard]] virtual double pace() const = 0;
};

class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Calls `body`'s frames until one returns false, then lets it go. The desktop's loop returns only
  // then; a browser's returns at once and calls the frames from the display afterwards, so the
  // body owns all that its frames use.
  virtual void run(std::unique_ptr<LoopBody> body) = 0;
};

// The desktop's: frames back to back on the steady clock, each followed by a sleep through what
// is left of its pace.
std::unique_ptr<MainLoop> make_desktop_loop();
// The browser's: the display's frames (requestAnimationFrame); `run` returns at once.
std::unique_ptr<MainLoop> make_browser_loop();

}  // namespace hl
