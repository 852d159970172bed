// The game's own costs, headless (no window, no drawing): a frame of every shipped scene with
// its scripts, on the bare engine, as a headless run plays it and with the physics; the load of
// every scene, from its file and again from the parsed data the engine keeps; progress-store
// writes and reads; and whole play sessions as a multiple of real time, with the peak memory of
// the game's process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "allocations.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/desktop.h"
#include "hl/engine.h"
#include "hl/log.h"
#include "hl/sandbox.h"
#include "player.h"
#include "scenario.h"
#include "state/selections.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpFrames = 30;  // half a second of play before a frame is timed: starts done, waits begun
constexpr int kProbeFrames = 60 * 60;  // a scene still there a minute after its warm-up stays
constexpr const char* kCargoScene = "GamePlaySecne";

// The build list of the shipped settings, read once to name the benchmarks.
std::vector<std::string> shipped_scenes() {
  std::ifstream in(fs::path(HAULAGE_ASSETS_DIR) / "settings.json");
  auto j = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> names;
  if (j.is_object() && j.contains("scenes") && j["scenes"].is_array())
    for (const auto& s : j["scenes"])
      if (s.is_string()) names.push_back(s.get<std::string>());
  return names;
}

// What runs around the scene's scripts in a frame.
enum class Rig {
  engine,   // the engine, with the sandbox ad network and consent service that scenes call on
  run,      // as `haulage --headless` starts it: the driving input and vehicle camera ticks too
  physics,  // that, with the physics switched on
};

// A headless game on a fresh in-memory store.
class Game {
 public:
  explicit Game(Rig rig) {
    if (rig == Rig::engine) {
      store_ = hl::make_memory_store();
      hl::EngineConfig config;
      config.assets_dir = HAULAGE_ASSETS_DIR;
      config.store = store_.get();
      config.app = &app_;
      engine_ = std::make_unique<hl::Engine>(config);
      (void)engine_->load_settings();
      ads_ = std::make_unique<hl::ads::SandboxAdService>(*engine_);
      consent_ = std::make_unique<hl::consent::SandboxConsentService>(*engine_, *store_);
      hl::ads::install(ads_.get());
      hl::consent::install(consent_.get());
      return;
    }
    runner_ = std::make_unique<hl::ScenarioRunner>(options());
    runner_->advance_frames(0);  // starts the engine and the run's services
    if (rig == Rig::physics) hl::enable_physics(*runner_);
  }
  hl::Engine& engine() { return runner_ ? runner_->engine() : *engine_; }
  static hl::RunOptions options() {
    hl::RunOptions o;
    o.assets_dir = HAULAGE_ASSETS_DIR;
    return o;
  }

 private:
  std::unique_ptr<hl::ProgressStore> store_;
  hl::HeadlessApp app_;
  std::unique_ptr<hl::Engine> engine_;
  std::unique_ptr<hl::ads::SandboxAdService> ads_;
  std::unique_ptr<hl::consent::SandboxConsentService> consent_;
  std::unique_ptr<hl::ScenarioRunner> runner_;
};

// The first level and the first vehicle of both modes, as the front end leaves them.
void select_level(int cargo_level) {
  haulage::selection::LevelSelection::LevelNo = cargo_level;
  haulage::selection::Garage::_index = 0;
  haulage::selection::LevelSelection1::LevelNo = 0;
  haulage::selection::GarageM1::_index = 0;
}

// Loads `scene` and plays the warm-up; an error message when it failed to load or logged one.
std::string load_and_warm_up(hl::Engine& engine, const std::string& scene) {
  hl::Log::clear();
  if (auto loaded = engine.load_scene_now(scene); !loaded.ok()) return loaded.error();
  engine.run_frames(kWarmUpFrames);
  for (const auto& line : hl::Log::lines())
    if (line.level == hl::LogLevel::error) return scene + " logged an error: " + line.text;
  if (engine.active_scene()->name != scene) return scene + " moved on during the warm-up";
  return {};
}

// Times Engine::step() in `scene` after a warm-up. A scene that moves on by itself (the splash
// to the menu, a loading screen to its scene) is loaded again, untimed, just before the frame in
// which it would go: that frame is a load of the next scene, measured with the loads. The engine
// is deterministic, so a first pass tells which frame that is; a scene that goes earlier all
// the same is counted in `left_while_timed`.
void scene_frames(benchmark::State& state, const std::string& scene, Rig rig, int cargo_level) {
  // Each load on a fresh game, so that nothing the last copy of the scene left running (a
  // background load it started) carries over.
  std::unique_ptr<Game> game;
  hl::Engine* e = nullptr;
  auto reload = [&] {
    game.reset();
    select_level(cargo_level);
    game = std::make_unique<Game>(rig);
    e = &game->engine();
    return load_and_warm_up(*e, scene);
  };
  if (std::string err = reload(); !err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  const int index = e->active_scene()->build_index;
  std::int64_t life = kWarmUpFrames;  // the frame after the load in which the scene goes
  while (life < kWarmUpFrames + kProbeFrames && e->active_scene()->build_index == index) {
    e->step();
    ++life;
  }
  const bool leaves = e->active_scene()->build_index != index;
  if (std::string err = reload(); !err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::int64_t age = kWarmUpFrames;
  std::int64_t reloads = 0;
  std::int64_t left = 0;
  std::int64_t frames = 0;
  std::uint64_t allocations = 0;
  std::uint64_t before = allocation_count();
  for (auto _ : state) {
    e->step();
    ++frames;
    ++age;
    const bool gone = e->active_scene()->build_index != index;
    if (gone || (leaves && age + 1 >= life)) [[unlikely]] {
      state.PauseTiming();
      allocations += allocation_count() - before;
      left += gone ? 1 : 0;
      ++reloads;
      if (std::string err = reload(); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
      }
      age = kWarmUpFrames;
      before = allocation_count();
      state.ResumeTiming();
    }
  }
  allocations += allocation_count() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["reloads"] = static_cast<double>(reloads);
  state.counters["left_while_timed"] = static_cast<double>(left);
  game.reset();
  hl::Log::clear();
}

// A frame of `scene` as a headless run plays it, after the scene was loaded `loads` times on one
// game (each copy played through the warm-up): the frames of the last copy, which must cost
// what the frames after one load cost. Up to kAfterLoadsFrames frames are timed together, as
// many as the copy lives through before it moves on by itself (a first game tells how many).
constexpr int kAfterLoadsFrames = 600;
void scene_frames_after_loads(benchmark::State& state, const std::string& scene, int loads) {
  select_level(0);
  int frames = 0;
  {
    Game probe(Rig::run);
    if (std::string err = load_and_warm_up(probe.engine(), scene); !err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    const int index = probe.engine().active_scene()->build_index;
    for (; frames < kAfterLoadsFrames; ++frames) {
      probe.engine().step();
      if (probe.engine().active_scene()->build_index != index) break;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    select_level(0);
    Game game(Rig::run);
    hl::Engine& e = game.engine();
    for (int i = 0; i < loads; ++i)
      if (std::string err = load_and_warm_up(e, scene); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
      }
    const std::uint64_t before = allocation_count();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) e.step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / frames);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(frames);
    state.counters["frame_work"] = static_cast<double>(e.frame_work());
    state.counters["frames"] = frames;
    hl::Log::clear();
    state.ResumeTiming();
  }
}

enum class Load { from_file, cached, cached_and_first_frame };

// One load of `scene`: from its file by a fresh engine (the engine's construction untimed), or
// again from the parsed data, replacing the copy already loaded (whose unload is timed too);
// optionally with the first frame, in which the scene's start handlers run. Every iteration is
// the second load of a fresh engine: the first scene keeps its ad manager and facade from every
// copy, so reloading it on one engine would time a game that grows.
void scene_load(benchmark::State& state, const std::string& scene, Load how) {
  select_level(0);
  std::unique_ptr<Game> game;
  for (auto _ : state) {
    state.PauseTiming();
    game.reset();
    game = std::make_unique<Game>(Rig::engine);
    if (how != Load::from_file)
      if (auto loaded = game->engine().load_scene_now(scene); !loaded.ok()) {
        state.SkipWithError(loaded.error().c_str());
        break;
      }
    state.ResumeTiming();
    if (auto loaded = game->engine().load_scene_now(scene); !loaded.ok()) {
      state.SkipWithError(loaded.error().c_str());
      break;
    }
    if (how == Load::cached_and_first_frame) game->engine().step();
    hl::Log::clear();  // the lines a load logs would pile up over the iterations
  }
  game.reset();
  hl::Log::clear();
}

// ---- progress store ----------------------------------------------------------------------

// A scratch folder for store files, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "haulage-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The keys a level's completion writes, cycled so that writes replace stored values.
const std::vector<std::string>& store_keys() {
  static const std::vector<std::string> keys = {"TotalCash", "UnlockLevel0", "UnlockLevel1", "Vehicle0",
                                                "Once",      "PP",           "Music",        "Sound"};
  return keys;
}

std::unique_ptr<hl::ProgressStore> open_store(benchmark::State& state, bool durable, const TempDir& dir) {
  if (!durable) return hl::make_memory_store();
  auto opened = hl::open_durable_store(dir.path() / "progress.db");
  if (!opened.ok()) {
    state.SkipWithError(opened.error().c_str());
    return nullptr;
  }
  return std::move(opened).value();
}

void store_write(benchmark::State& state, bool durable) {
  TempDir dir;
  auto store = open_store(state, durable, dir);
  if (!store) return;
  const auto& keys = store_keys();
  std::int32_t value = 0;
  std::size_t k = 0;
  for (auto _ : state) {
    store->set_int(keys[k], ++value);
    if (++k == keys.size()) k = 0;
  }
  if (hl::Log::error_count() > 0) state.SkipWithError("the store logged an error");
  hl::Log::clear();
}

void store_read(benchmark::State& state, bool durable) {
  TempDir dir;
  auto store = open_store(state, durable, dir);
  if (!store) return;
  const auto& keys = store_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) store->set_int(keys[i], static_cast<std::int32_t>(i));
  std::size_t k = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum += store->get_int(keys[k]);
    if (++k == keys.size()) k = 0;
  }
  benchmark::DoNotOptimize(sum);
  hl::Log::clear();
}

// ---- play sessions -----------------------------------------------------------------------

fs::path demo_scenario() { return fs::path(HAULAGE_ASSETS_DIR) / "demo.scenario"; }

// The demo with the physics left off: each `drive` into a volume becomes a minute and a half of
// play (about what the autopilot takes on the first level's route) and then the vehicle's entry
// into the volume, as the level scenarios script it.
std::string demo_without_physics() {
  std::ifstream in(demo_scenario());
  std::ostringstream out;
  static const std::regex drive(R"(^drive\s+(\S+).*)");
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (line == "physics on") continue;
    if (std::regex_match(line, m, drive))
      out << "run 90\nenter GamePlay.player[0] " << m[1] << "\n";
    else
      out << line << "\n";
  }
  return out.str();
}

struct Session {
  TempDir dir;
  fs::path script;
};

std::unique_ptr<Session> session_script(bool physics) {
  auto s = std::make_unique<Session>();
  if (physics) {
    s->script = demo_scenario();
  } else {
    s->script = s->dir.path() / "demo-without-physics.scenario";
    std::ofstream(s->script) << demo_without_physics();
  }
  return s;
}

// Runs a scenario in this process with its "N passed" line kept off the benchmark's output;
// returns the runner's exit code and the game time it covered.
int run_quietly(const fs::path& script, double& game_seconds) {
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  int rc;
  {
    hl::RunOptions o = Game::options();
    o.script = script;
    hl::ScenarioRunner runner(o);
    rc = runner.run();
    game_seconds = runner.booted() ? runner.engine().unscaled_time() : 0.0;
  }
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  hl::Log::clear();
  return rc;
}

// The demo from launch to the menu after two cargo levels, in this process: game time over wall
// time is the multiple of real time.
void play_session(benchmark::State& state, bool physics) {
  auto session = session_script(physics);
  double game = 0.0;
  double wall = 0.0;
  double per_run = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = run_quietly(session->script, per_run);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) {
      state.SkipWithError(("the session's scenario failed (exit " + std::to_string(rc) + ")").c_str());
      return;
    }
    game += per_run;
  }
  state.counters["game_s"] = per_run;
  state.counters["x_realtime"] = game / wall;
}

// The peak resident memory of a process's own pages, in KiB, from its status while it stops
// at its exit. (ru_maxrss of a child would also count the benchmark's pages, which the child
// shares until its exec; the kernel carries that high-water mark across the exec.)
long peak_at_exit(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Runs `args` as a child with its output dropped; returns its exit code (-1: it did not exit
// normally) and its peak resident memory (left as it was when that could not be read).
int run_child(std::vector<std::string> args, long& peak_kib) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  bool traced = false;
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -1;
    int pass = 0;
    if (!traced) {  // the stop at its exec
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      traced = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak_kib = peak_at_exit(pid);
    } else {
      pass = WSTOPSIG(status);  // a signal of its own: handed on
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
  }
}

// The same session as its own `haulage --headless` process: its launch included, and the peak
// resident memory of the process.
void play_session_process(benchmark::State& state, bool physics) {
  auto session = session_script(physics);
  long peak_kib = -1;
  for (auto _ : state) {
    int rc = run_child({HAULAGE_EXE, "--headless", "--script", session->script.string()}, peak_kib);
    if (rc != 0) {
      state.SkipWithError(("the session's process failed (exit " + std::to_string(rc) + ")").c_str());
      break;
    }
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_kib);
}

// ---- registration ------------------------------------------------------------------------

[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, Rig> rigs[] = {
      {"", Rig::engine}, {"Run", Rig::run}, {"Physics", Rig::physics}};
  for (const std::string& scene : shipped_scenes())
    for (const auto& [suffix, rig] : rigs)
      benchmark::RegisterBenchmark(("BM_SceneFrame" + std::string(suffix) + "/" + scene).c_str(),
                                   scene_frames, scene, rig, 0)
          ->Unit(benchmark::kMicrosecond);
  for (int level = 0; level < 10; ++level)
    for (const auto& [suffix, rig] : rigs)
      benchmark::RegisterBenchmark(
          ("BM_CargoLevelFrame" + std::string(suffix) + "/" + std::to_string(level)).c_str(), scene_frames,
          std::string(kCargoScene), rig, level)
          ->Unit(benchmark::kMicrosecond);
  for (const std::string& scene : shipped_scenes())
    for (int loads : {1, 300})
      benchmark::RegisterBenchmark(("BM_SceneFrameAfterLoads/" + scene + "/" + std::to_string(loads)).c_str(),
                                   scene_frames_after_loads, scene, loads)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime()
          ->Iterations(1)
          ->ComputeStatistics(
              "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  for (const std::string& scene : shipped_scenes()) {
    benchmark::RegisterBenchmark(("BM_SceneLoadFromFile/" + scene).c_str(), scene_load, scene,
                                 Load::from_file)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SceneLoadCached/" + scene).c_str(), scene_load, scene, Load::cached)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SceneLoadCachedAndFirstFrame/" + scene).c_str(), scene_load, scene,
                                 Load::cached_and_first_frame)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_StoreWrite/memory", store_write, false);
  benchmark::RegisterBenchmark("BM_StoreRead/memory", store_read, false);
  benchmark::RegisterBenchmark("BM_StoreWrite/durable", store_write, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_StoreRead/durable", store_read, true);
  benchmark::RegisterBenchmark("BM_PlaySession/without_physics", play_session, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlaySession/physics", play_session, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlaySessionProcess/without_physics", play_session_process, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_PlaySessionProcess/physics", play_session_process, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace bench
