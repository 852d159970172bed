// A frame of the cargo level's driving view at 1280x720: the engine's step (scripts, physics,
// traffic) and the drawing of the 3D view and the UI, on whatever OpenGL the display offers (in
// CI and on the build machine: Mesa's software renderer under Xvfb). Needs a display: run it
// under xvfb-run -s "-screen 0 1280x720x24". CPU time counts every thread of the process, the
// renderer's own included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/physics.h"
#include "hl/ui_input.h"
#include "hl/window.h"
#include "state/selections.h"

namespace {

void BM_CargoDrivingViewFrame(benchmark::State& state) {
  auto store = hl::make_memory_store();
  hl::HeadlessApp app;
  hl::EngineConfig config;
  config.assets_dir = HAULAGE_ASSETS_DIR;
  config.store = store.get();
  config.app = &app;
  hl::Engine engine(config);
  if (!engine.load_settings().ok()) {
    state.SkipWithError("settings.json did not load");
    return;
  }
  hl::WindowSettings ws;
  ws.vsync = false;
  ws.audio = false;
  auto opened = hl::GameWindow::open(ws);
  if (!opened.ok()) {
    state.SkipWithError(("no window: " + opened.error()).c_str());
    return;
  }
  auto window = std::move(opened).value();
  auto driving = hl::attach_driving(engine, std::make_shared<hl::DrivingInput>());
  hl::DrivingInput& input = driving->input();
  hl::UiPointer ui;
  haulage::selection::LevelSelection::LevelNo = 0;
  if (!engine.load_scene_now("GamePlaySecne").ok()) {
    state.SkipWithError("GamePlaySecne did not load");
    return;
  }
  // The level set up and the truck rolling down its first street. HAULAGE_VIEW_WARMUP sets how
  // many frames that takes (120 unless set), so that counting instructions over two lengths
  // leaves out what happens once, such as compiling the renderer's shaders.
  const char* warmup_setting = std::getenv("HAULAGE_VIEW_WARMUP");
  const int warmup = warmup_setting ? std::max(0, std::atoi(warmup_setting)) : 120;
  input.set_key(hl::DriveKey::accelerate, true);
  for (int i = 0; i < warmup; ++i) {
    engine.step();
    window->draw(engine, input, ui);
  }
  for (auto _ : state) {
    engine.step();
    window->draw(engine, input, ui);
  }
  hl::FrameReport f = window->last_frame();
  state.counters["shapes"] = f.shapes;
  state.counters["widgets"] = f.widgets;
  state.counters["hidden"] = f.hidden;
}
// On a machine shared with other work, others only ever add to a frame's time: the least of the
// repetitions is reported beside their median and mean.
BENCHMARK(BM_CargoDrivingViewFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
