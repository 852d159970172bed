#include <chrono>
#include <thread>

#include "hl/main_loop.h"

namespace hl {
namespace {

class DesktopLoop final : public MainLoop {
 public:
  void run(std::unique_ptr<LoopBody> body) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    for (;;) {
      const double began = seconds();
      if (!body->frame(began)) break;
      // The sleep ends a little early: waking late would cost a tick now and then.
      const double spare = body->pace() - (seconds() - began);
      if (spare > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(spare - 0.001));
    }
  }
};

}  // namespace

std::unique_ptr<MainLoop> make_desktop_loop() { return std::make_unique<DesktopLoop>(); }

}  // namespace hl
