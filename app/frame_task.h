// A scenario line that plays frames, as a coroutine: it runs until it lets the game play (`co_await
// runner.frames(n)`, or `co_await` another such line) and goes on once those frames have been
// played. The runner plays them when its caller asks (ScenarioRunner::play), so that a headless run
// plays the whole file at once and a window a few frames in each of its own frames, without the
// line knowing which.
#pragma once

#include <exception>
#include <utility>

#include "hl/coroutine.h"

namespace hl {

class ScenarioRunner;

class [[nodiscard]] FrameTask {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct promise_type {
    Handle parent;             // the task awaiting this one, which goes on once it has ended
    Handle* next = nullptr;    // the runner's: the task it resumes next (none: the file is done)
    std::exception_ptr error;  // thrown in the task, rethrown to the one awaiting it

    FrameTask get_return_object() { return FrameTask(Handle::from_promise(*this)); }
    // A task starts when it is awaited, not when it is made.
    coro::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct ResumeParent {
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle done) const noexcept { *done.promise().next = done.promise().parent; }
        void await_resume() const noexcept {}
      };
      return ResumeParent{};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  FrameTask& operator=(FrameTask&&) = delete;
  ~FrameTask() {
    if (handle_) handle_.destroy();
  }

  // Awaited by another task: this one runs next (the runner resumes it), and the awaiting one goes
  // on once it has ended, with what it threw.
  bool await_ready() const noexcept { return false; }
  void await_suspend(Handle awaiting) noexcept {
    handle_.promise().parent = awaiting;
    handle_.promise().next = awaiting.promise().next;
    *awaiting.promise().next = handle_;
  }
  void await_resume() const {
    if (handle_.promise().error) std::rethrow_exception(handle_.promise().error);
  }

 private:
  friend class ScenarioRunner;
  explicit FrameTask(Handle h) : handle_(h) {}
  Handle handle_;
};

}  // namespace hl
