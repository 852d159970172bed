// The game in its window on the desktop: SDL2's window (GameWindow::open, in the render target),
// the desktop's loop, the progress store in the per-user data folder, the system's link opener,
// screenshots as PNG files.
#include "hl/desktop.h"

#include "hl/main_loop.h"
#include "hl/picture.h"
#include "window/play.h"

namespace hl {
namespace {

class DesktopPlatform final : public WindowPlatform {
 public:
  MainLoop& loop() override { return *loop_; }
  StoreHost& store_host() override { return store_host_; }
  PngWriter& screenshots() override { return *png_; }
  HeadlessApp& app() override { return app_; }
  void attach(Engine& engine) override { app_.attach(engine); }

 private:
  std::unique_ptr<MainLoop> loop_ = make_desktop_loop();
  DesktopStoreHost store_host_;
  std::unique_ptr<PngWriter> png_ = make_png_file_writer();
  DesktopApp app_;
};

// The desktop's loop has played the session out by the time `start` returns.
int played(void (*start)(const PlayOptions&, WindowPlatform&, std::function<void(int)>),
           const PlayOptions& options) {
  DesktopPlatform platform;
  int code = 2;
  start(options, platform, [&code](int c) { code = c; });
  return code;
}

}  // namespace

int play_in_window(const PlayOptions& options) { return played(start_in_window, options); }
int play_scenario_in_window(const PlayOptions& options) { return played(start_scenario_in_window, options); }

}  // namespace hl
