// The engine's own costs: a frame of many scripted objects, and resuming timed sequences
// against a hand-written state machine that does the same waits. Every benchmark also counts
// the heap allocations made inside its timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "allocations.h"
#include "hl/engine.h"
#include "hl/reflect.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Counts every allocation of the process; the benchmarks read the count around their loops.
// The replacements allocate with malloc and free with free; GCC, seeing them inlined into a
// new-expression, takes the pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace bench {

std::uint64_t allocation_count() { return g_allocations.load(std::memory_order_relaxed); }

constexpr double kTick = 1.0 / 60.0;

// A headless engine with an in-memory store; `make` adds a root object.
class World {
 public:
  World() : store_(hl::make_memory_store()) {
    hl::EngineConfig config;
    config.ticks_per_second = 60;
    config.store = store_.get();
    config.app = &app_;
    engine_ = std::make_unique<hl::Engine>(config);
  }
  hl::Engine& engine() { return *engine_; }
  hl::GameObject& make(int i) { return engine_->create_object("Object" + std::to_string(i)); }

 private:
  std::unique_ptr<hl::ProgressStore> store_;
  hl::HeadlessApp app_;
  std::unique_ptr<hl::Engine> engine_;
};

// What a typical small behaviour does each frame: move its object by the frame's time.
class Drifter : public hl::Script {
 public:
  void update() override { object().local_position.x += 0.5f * hl::time::delta_time(); }
};

// Resumes every frame, alternating the three kinds of wait, and counts its steps.
class SequenceUser : public hl::Script {
 public:
  int steps = 0;
  hl::Sequence run() {
    for (;;) {
      co_await hl::wait(kTick);
      ++steps;
      co_await hl::next_frame();
      ++steps;
      co_await hl::wait_realtime(kTick);
      ++steps;
    }
  }
};

// The same waits, hand-written: a state and the time each wait ends, checked every frame.
class StateMachineUser : public hl::Script {
 public:
  int steps = 0;
  void update() override {
    hl::Engine& e = hl::Engine::current();
    switch (state_) {
      case State::game_wait:
        if (e.scaled_ticks() + 1e-6 < until_) return;
        ++steps;
        state_ = State::frame_wait;
        waited_in_ = e.frame_count();
        return;
      case State::frame_wait:
        if (e.frame_count() <= waited_in_) return;
        ++steps;
        state_ = State::real_wait;
        until_ = static_cast<double>(e.frame_count()) + kTick * e.ticks_per_second();
        return;
      case State::real_wait:
        if (static_cast<double>(e.frame_count()) + 1e-6 < until_) return;
        ++steps;
        state_ = State::game_wait;
        until_ = e.scaled_ticks() + kTick * e.ticks_per_second();
        return;
    }
  }
  void begin() { until_ = hl::Engine::current().scaled_ticks() + kTick * 60; }

 private:
  enum class State { game_wait, frame_wait, real_wait } state_ = State::game_wait;
  double until_ = 0.0;
  std::int64_t waited_in_ = 0;
};

// Mostly waiting: a step every half second, the first after a stagger so steps spread over frames.
class WaitingSequenceUser : public hl::Script {
 public:
  int steps = 0;
  hl::Sequence run(double stagger) {
    co_await hl::wait(stagger);
    for (;;) {
      co_await hl::wait(0.5);
      ++steps;
    }
  }
};

class WaitingStateMachineUser : public hl::Script {
 public:
  int steps = 0;
  void update() override {
    hl::Engine& e = hl::Engine::current();
    if (e.scaled_ticks() + 1e-6 < until_) return;
    ++steps;
    until_ += 0.5 * e.ticks_per_second();
  }
  void begin(double stagger) { until_ = hl::Engine::current().scaled_ticks() + (stagger + 0.5) * 60; }

 private:
  double until_ = 0.0;
};

HAULAGE_REGISTER(Drifter, t) { (void)t; }
HAULAGE_REGISTER(WaitingSequenceUser, t) { (void)t; }
HAULAGE_REGISTER(WaitingStateMachineUser, t) { (void)t; }
HAULAGE_REGISTER(SequenceUser, t) { (void)t; }
HAULAGE_REGISTER(StateMachineUser, t) { (void)t; }

// Runs frames in the timed loop and reports time and allocations per frame (and per resume).
void run_frames(benchmark::State& state, hl::Engine& engine, int resumes_per_frame) {
  engine.run_frames(3);  // starts and first waits are done before timing
  std::uint64_t before = g_allocations.load();
  std::int64_t frames = 0;
  for (auto _ : state) {
    engine.step();
    ++frames;
  }
  double allocs = static_cast<double>(g_allocations.load() - before);
  state.counters["allocs_per_frame"] = allocs / static_cast<double>(frames);
  if (resumes_per_frame > 0) {
    state.counters["allocs_per_resume"] = allocs / static_cast<double>(frames * resumes_per_frame);
    state.counters["resumes"] =
        benchmark::Counter(static_cast<double>(frames * resumes_per_frame), benchmark::Counter::kIsRate);
  }
}

void BM_FrameOfScriptedObjects(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) w.make(i).add<Drifter>();
  run_frames(state, w.engine(), 0);
}
BENCHMARK(BM_FrameOfScriptedObjects)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same frame when a tenth of the objects sit under an inactive parent.
void BM_FrameOfScriptedObjectsSomeInactive(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  hl::GameObject& off = w.engine().create_object("Off");
  off.set_active(false);
  for (int i = 0; i < n; ++i) {
    hl::GameObject& g = i % 10 ? w.make(i) : w.engine().create_object("Child" + std::to_string(i), &off);
    g.add<Drifter>();
  }
  run_frames(state, w.engine(), 0);
}
BENCHMARK(BM_FrameOfScriptedObjectsSomeInactive)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SequenceResume(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  std::vector<SequenceUser*> users;
  for (int i = 0; i < n; ++i) {
    auto& s = w.make(i).add<SequenceUser>();
    s.start_sequence(s.run());
    // Sequences run on while their script is disabled; this keeps the per-frame handler out of
    // the measurement, as the state machine below has no sequence pass to pay for.
    s.set_enabled(false);
    users.push_back(&s);
  }
  run_frames(state, w.engine(), n);
  benchmark::DoNotOptimize(users.front()->steps);
}
BENCHMARK(BM_SequenceResume)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StateMachineResume(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  std::vector<StateMachineUser*> users;
  for (int i = 0; i < n; ++i) {
    auto& s = w.make(i).add<StateMachineUser>();
    s.begin();
    users.push_back(&s);
  }
  run_frames(state, w.engine(), n);
  benchmark::DoNotOptimize(users.front()->steps);
}
BENCHMARK(BM_StateMachineResume)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_WaitingSequences(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto& s = w.make(i).add<WaitingSequenceUser>();
    s.start_sequence(s.run((i % 30) * kTick));
    s.set_enabled(false);
  }
  run_frames(state, w.engine(), 0);
}
BENCHMARK(BM_WaitingSequences)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_WaitingStateMachines(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) w.make(i).add<WaitingStateMachineUser>().begin((i % 30) * kTick);
  run_frames(state, w.engine(), 0);
}
BENCHMARK(BM_WaitingStateMachines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A sequence's whole life: started (its frame is allocated), run to its end, freed.
void BM_SequenceStartToEnd(benchmark::State& state) {
  World w;
  auto& owner = w.make(0).add<SequenceUser>();
  auto once = []() -> hl::Sequence { co_await hl::next_frame(); };
  w.engine().step();
  std::uint64_t before = g_allocations.load();
  std::int64_t started = 0;
  for (auto _ : state) {
    owner.start_sequence(once());
    w.engine().step();
    ++started;
  }
  // Frames are pooled: a finished sequence's block serves the next one.
  state.counters["allocs_per_sequence"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(started);
}
BENCHMARK(BM_SequenceStartToEnd)->Unit(benchmark::kNanosecond);

}  // namespace bench

BENCHMARK_MAIN();
