// The game in a browser's page: the page's canvas (GameWindow::open, in the render target), the
// display's loop, the progress store in the page's folder on IndexedDB, links in a new tab,
// screenshots kept in the page. main starts the session and returns; the page plays on, and the
// exit code reaches the page (Module.hlEnded) once the session is over.
#include "hl/browser.h"

#include <emscripten.h>

#include "hl/main_loop.h"
#include "hl/picture.h"
#include "window/play.h"

namespace hl {
namespace {

// Where the page puts the game's assets (its data package).
constexpr const char* kPageAssets = "/assets";

// clang-format off
EM_JS(void, hl_session_ended, (int code), {
  if (Module.hlEnded) Module.hlEnded(code);
});
// clang-format on

class BrowserPlatform final : public WindowPlatform {
 public:
  MainLoop& loop() override { return *loop_; }
  StoreHost& store_host() override { return store_host_; }
  PngWriter& screenshots() override { return *png_; }
  HeadlessApp& app() override { return app_; }
  void attach(Engine&) override {}

 private:
  std::unique_ptr<MainLoop> loop_ = make_browser_loop();
  BrowserStoreHost store_host_;
  std::unique_ptr<PngWriter> png_ = make_page_png_writer();
  BrowserApp app_;
};

// The platform lives as long as the page: its loop plays on after main has returned.
int started(void (*start)(const PlayOptions&, WindowPlatform&, std::function<void(int)>),
            PlayOptions options) {
  static BrowserPlatform platform;
  options.run.assets_dir = kPageAssets;
  start(options, platform, [](int code) { hl_session_ended(code); });
  return 0;
}

}  // namespace

// The page always has its window: a scenario's screenshots and drawing checks are the window's.
void register_window_commands() { register_screen_commands(); }

int play_in_window(const PlayOptions& options) { return started(start_in_window, options); }
int play_scenario_in_window(const PlayOptions& options) { return started(start_scenario_in_window, options); }

}  // namespace hl
