// The game's window on the desktop lives in a module of its own (haulage_window.so, beside the
// executable: play.cpp, desktop.cpp and the render target, with SDL2, OpenGL, Dear ImGui, libpng
// and what they bring: X11, Wayland, the audio and codec libraries). It is loaded only when a
// window opens, so that a headless run never maps those libraries, and resolves the engine, the
// game and the runner from this executable.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "window/entry.h"

namespace hl {
namespace {

// The module's entry (desktop.cpp): plays the game (scenario 0) or the options' scenario (1).
using WindowEntry = int (*)(const PlayOptions* options, int scenario);

int play_with_window(const PlayOptions& options, int scenario) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string module =
      (ec ? std::filesystem::path() : exe.parent_path() / HAULAGE_WINDOW_MODULE).string();
  // Never closed: the window's libraries keep threads and exit handlers of their own.
  void* handle = ec ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<WindowEntry>(dlsym(handle, "haulage_window_play")) : nullptr;
  if (!entry) {
    const char* why = ec ? "where the executable lies is unknown" : dlerror();
    std::fprintf(stderr, "haulage: the game window could not be opened: %s\n", why ? why : module.c_str());
    return 2;
  }
  return entry(&options, scenario);
}

}  // namespace

int play_in_window(const PlayOptions& options) { return play_with_window(options, 0); }
int play_scenario_in_window(const PlayOptions& options) { return play_with_window(options, 1); }

// Until a window opens, these are the window's commands as a headless run has them; the module
// puts its own in their place when it plays a scenario in the window.
void register_window_commands() {
  ScenarioRunner::add_command(
      "screenshot",
      [](ScenarioRunner& r, const ScenarioRunner::Words& w) {
        if (w.size() != 1) r.malformed("usage: screenshot FILE");
        std::printf("screenshot %s skipped: no window in a headless run\n", w[0].c_str());
      },
      false);
  ScenarioRunner::add_command("expect drawn", [](ScenarioRunner& r, const ScenarioRunner::Words& w) {
    if (w.size() != 2 || (w[0] != "shapes" && w[0] != "widgets"))
      r.malformed("usage: expect drawn shapes|widgets N");
    throw ScenarioError("expect drawn needs the window: play without --headless");
  });
}

}  // namespace hl
