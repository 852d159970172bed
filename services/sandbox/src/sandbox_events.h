// The timetable of the sandbox services: callbacks due after a delay of real time, run by the
// service's tick in order of due time. What a callback schedules waits for a later tick, so no
// callback ever runs from inside the call that caused it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hl {

class Engine;

class SandboxEvents {
 public:
  explicit SandboxEvents(Engine& engine) : engine_(engine) {}
  [[nodiscard]] double now() const;  // real seconds since the engine started
  void after(double delay, std::function<void()> fn);
  // Runs the callbacks due by now that were scheduled before this call; a failing callback is
  // logged and the others still run.
  void run_due();

 private:
  struct Event {
    double due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  Engine& engine_;
  std::vector<Event> events_;
  std::uint64_t next_seq_ = 1;
};

}  // namespace hl
