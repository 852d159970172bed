// The display calls each frame (emscripten_set_main_loop on requestAnimationFrame): run returns at
// once, and the body lives here until a frame says the session is over.
#include "browser_loop.h"

#include <emscripten.h>

#include "hl/main_loop.h"

namespace hl {
namespace {

std::unique_ptr<LoopBody>& running() {
  static std::unique_ptr<LoopBody> body;
  return body;
}

void frame() {
  auto& body = running();
  if (!body) return;
  if (!body->frame(emscripten_get_now() / 1000.0)) {
    emscripten_cancel_main_loop();
    body.reset();
  }
}

class BrowserLoop final : public MainLoop {
 public:
  void run(std::unique_ptr<LoopBody> body) override {
    running() = std::move(body);
    // At the display's rate; main returns and the page goes on.
    emscripten_set_main_loop(frame, 0, 0);
  }
};

}  // namespace

void play_frame_now() { frame(); }

std::unique_ptr<MainLoop> make_browser_loop() { return std::make_unique<BrowserLoop>(); }

}  // namespace hl
