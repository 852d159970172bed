// The game in its window on the desktop: SDL2's window (GameWindow::open, in the render target),
// the desktop's loop, the progress store in the per-user data folder, the system's link opener,
// screenshots as PNG files; and the entry of the window's module, which the executable loads
// when it opens a window.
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
}  // namespace hl

// What the executable calls once it opens a window (app/window/load_window.cpp): the game, or
// the options' scenario in the window.
extern "C" int haulage_window_play(const hl::PlayOptions* options, int scenario) {
  hl::register_screen_commands();
  return hl::played(scenario ? hl::start_scenario_in_window : hl::start_in_window, *options);
}
