// Scripts: behaviours attached to scene objects, with their lifecycle handlers, timed
// sequences (C++20 coroutines) and delayed calls by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "hl/coroutine.h"
#include "hl/object.h"

namespace hl {

class BoxCollider;
class Script;

// ---- Timed sequences ----------------------------------------------------------------------

enum class WaitClock : std::uint8_t { none, game, real, frame };

struct SequencePromise;

// The return type of a timed sequence: `hl::Sequence run() { ...; co_await hl::wait(1.0f); ... }`.
// It is inert until handed to Script::start_sequence, which owns it from then on.
class [[nodiscard]] Sequence {
 public:
  using promise_type = SequencePromise;
  explicit Sequence(coro::coroutine_handle<SequencePromise> h) : handle_(h) {}
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Sequence& operator=(Sequence&&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }
  coro::coroutine_handle<SequencePromise> release() { return std::exchange(handle_, nullptr); }

 private:
  coro::coroutine_handle<SequencePromise> handle_;
};

// The engine's record of a started sequence. It lives in the coroutine frame, so that the
// frame's pass over its sequences touches one block of memory for each; what every pass and
// every step reads comes first, within the frame's first cache line.
struct SequenceSlot {
  enum class State : std::uint8_t { running, done, stopped };
  State state = State::running;
  bool executing = false;
  // The wait it is suspended in: the awaiter notes the clock and the seconds, and the engine
  // turns them into a due time once the step has returned.
  WaitClock clock = WaitClock::none;
  std::int64_t waited_in_frame = -1;
  double wait_until = 0.0;  // in the clock's ticks (game: scaled ticks, real: frames)
  double wait_seconds = 0.0;
  coro::coroutine_handle<SequencePromise> handle;
  std::uint64_t id = 0;
  Script* owner = nullptr;
  GameObject* object = nullptr;
};

struct SequencePromise {
  SequenceSlot slot;
  std::exception_ptr error;

  Sequence get_return_object() {
    return Sequence(coro::coroutine_handle<SequencePromise>::from_promise(*this));
  }
  coro::suspend_always initial_suspend() noexcept { return {}; }
  coro::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }

  // Frames come from pooled blocks of a few sizes, so that the frames of many sequences sit
  // close together and the pass over them streams through memory instead of chasing the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* frame, std::size_t size) noexcept;
};

struct WaitAwaiter {
  WaitClock clock;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<SequencePromise> h) const noexcept {
    h.promise().slot.clock = clock;
    h.promise().slot.wait_seconds = seconds;
  }
  void await_resume() const noexcept {}
};

// Waits `seconds` of game time: stands still while the time scale is 0.
inline WaitAwaiter wait(double seconds) { return {WaitClock::game, seconds}; }
// Waits `seconds` of real time, whatever the time scale.
inline WaitAwaiter wait_realtime(double seconds) { return {WaitClock::real, seconds}; }
// Resumes in the next frame.
inline WaitAwaiter next_frame() { return {WaitClock::frame, 0.0}; }

// Identifies a started sequence so that it can be stopped; 0 is no sequence.
struct SequenceHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// ---- Scripts ------------------------------------------------------------------------------

class Script : public Component {
 public:
  // The registered type name (the class name as scene files spell it).
  const char* type_name() const override;

  // Lifecycle handlers; see docs/architecture.md for when each runs.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_application_pause(bool /*paused*/) {}
  // `other` is the collider of the other object (the volume, or what entered it).
  virtual void on_trigger_enter(BoxCollider& /*other*/) {}
  virtual void on_trigger_stay(BoxCollider& /*other*/) {}
  virtual void on_trigger_exit(BoxCollider& /*other*/) {}

  // Runs the sequence at once up to its first wait. On an inactive object it runs nothing
  // and logs an error.
  SequenceHandle start_sequence(Sequence sequence);
  void stop_sequence(SequenceHandle handle);
  void stop_all_sequences();

  // Calls the registered method `method` after `seconds` of game time. Fires while the object
  // is inactive; dropped when it is destroyed.
  void invoke(std::string_view method, double seconds);
  void cancel_invoke(std::string_view method);
  void cancel_invoke();
  [[nodiscard]] bool is_invoking(std::string_view method) const;

  // Whether the script's object was destroyed: its handlers no longer run.
  [[nodiscard]] bool destroyed() const { return destroyed_; }

 protected:
  void on_enabled_changed(bool enabled) override;

 private:
  friend struct detail::EngineImpl;
  // Where the script is in its life, kept by the engine.
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool start_pending_ = false;
};

}  // namespace hl
