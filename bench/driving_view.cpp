// A frame of the cargo level's driving view at 1280x720: the engine's step (scripts, physics,
// traffic) and the drawing of the 3D view and the UI, on whatever OpenGL the display offers (in
// CI and on the build machine: Mesa's software renderer under Xvfb). Needs a display: run it
// under xvfb-run -s "-screen 0 1280x720x24". CPU time counts every thread of the process, the
// renderer's own included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/physics.h"
#include "hl/ui_input.h"
#include "hl/window.h"
#include "state/selections.h"

namespace {

// The process's CPU time, every thread's, in seconds.
double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The engine on the source tree's assets, with the window and driving set up as the game has
// them, in `scene`; false (the benchmark skipped) if any of it fails.
struct ViewBench {
  std::unique_ptr<hl::ProgressStore> store = hl::make_memory_store();
  hl::HeadlessApp app;
  std::unique_ptr<hl::Engine> engine;
  std::unique_ptr<hl::GameWindow> window;
  std::unique_ptr<hl::Driving> driving;
  hl::UiPointer ui;

  bool start(benchmark::State& state, const char* scene) {
    hl::EngineConfig config;
    // The source tree's assets, or HAULAGE_VIEW_ASSETS's (to measure scenes not yet in the tree).
    const char* assets = std::getenv("HAULAGE_VIEW_ASSETS");
    config.assets_dir = assets && *assets ? assets : HAULAGE_ASSETS_DIR;
    config.store = store.get();
    config.app = &app;
    engine = std::make_unique<hl::Engine>(config);
    if (!engine->load_settings().ok()) {
      state.SkipWithError("settings.json did not load");
      return false;
    }
    hl::WindowSettings ws;
    ws.vsync = false;
    ws.audio = false;
    // The default quality unless HAULAGE_VIEW_QUALITY says low or high; the fragments are
    // counted unless HAULAGE_VIEW_UNCOUNTED is set (counting costs a little of the time).
    const char* quality = std::getenv("HAULAGE_VIEW_QUALITY");
    const std::string q = quality ? quality : "";
    ws.quality = q == "high" ? hl::Quality::high : q == "low" ? hl::Quality::low : hl::Quality::automatic;
    ws.count_fragments = std::getenv("HAULAGE_VIEW_UNCOUNTED") == nullptr;
    auto opened = hl::GameWindow::open(ws);
    if (!opened.ok()) {
      state.SkipWithError(("no window: " + opened.error()).c_str());
      return false;
    }
    window = std::move(opened).value();
    driving = hl::attach_driving(*engine, std::make_shared<hl::DrivingInput>());
    haulage::selection::LevelSelection::LevelNo = 0;
    if (!engine->load_scene_now(scene).ok()) {
      state.SkipWithError((std::string(scene) + " did not load").c_str());
      return false;
    }
    return true;
  }
  void frame() {
    engine->step();
    window->draw(*engine, driving->input(), ui);
  }
  // Plays the measured frames, and reports beside the time what a frame drew: its shapes,
  // widgets and triangles, the fragments that passed the depth test per pixel of the window, the
  // CPU time per fragment, and the share of frames that were drawn at all.
  void measure(benchmark::State& state) {
    long long frames = 0, drawn = 0;
    const double began = process_seconds();
    for (auto _ : state) {
      frame();
      ++frames;
      drawn += window->last_frame().drawn ? 1 : 0;
    }
    const double cpu = process_seconds() - began;
    // The fragments of a frame that was drawn: frames that were not drawn leave the last count.
    const hl::FrameReport f = window->last_frame();
    const glm::ivec2 size = window->size();
    state.counters["shapes"] = f.shapes;
    state.counters["widgets"] = f.widgets;
    state.counters["hidden"] = f.hidden;
    state.counters["triangles"] = static_cast<double>(f.triangles);
    state.counters["fragments_per_pixel"] = static_cast<double>(f.fragments) / (size.x * size.y);
    const double fragments = static_cast<double>(f.fragments) * static_cast<double>(drawn);
    state.counters["cpu_ns_per_fragment"] = fragments > 0 ? cpu * 1e9 / fragments : 0.0;
    state.counters["drawn_share"] = frames ? static_cast<double>(drawn) / static_cast<double>(frames) : 0.0;
  }
};

void BM_CargoDrivingViewFrame(benchmark::State& state) {
  ViewBench bench;
  if (!bench.start(state, "GamePlaySecne")) return;
  // The level set up and the truck rolling down its first street. HAULAGE_VIEW_WARMUP sets how
  // many frames that takes (120 unless set), so that counting instructions over two lengths
  // leaves out what happens once, such as compiling the renderer's shaders.
  const char* warmup_setting = std::getenv("HAULAGE_VIEW_WARMUP");
  const int warmup = warmup_setting ? std::max(0, std::atoi(warmup_setting)) : 120;
  bench.driving->input().set_key(hl::DriveKey::accelerate, true);
  for (int i = 0; i < warmup; ++i) bench.frame();
  bench.measure(state);
}

// The main menu standing still, frame after frame: 600 frames, ten seconds of the game's 60 a
// second, after 60 frames in which it settles.
void BM_StaticMenuFrame(benchmark::State& state) {
  ViewBench bench;
  if (!bench.start(state, "MainMenu")) return;
  for (int i = 0; i < 60; ++i) bench.frame();
  bench.measure(state);
}

// On a machine shared with other work, others only ever add to a frame's time: the least of the
// repetitions is reported beside their median and mean.
BENCHMARK(BM_CargoDrivingViewFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(BM_StaticMenuFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(600)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
