/*
 * Searches the unsorted list for the earliest due event on every pass, since callbacks may add
 * events while it runs.
 */
#include "sandbox_events.h"

#include <algorithm>
#include <exception>
#include <string>

#include "hl/engine.h"
#include "hl/log.h"

namespace hl {

double SandboxEvents::now() const { return engine_.unscaled_time(); }

void SandboxEvents::after(double delay, std::function<void()> fn) {
  // A negative delay counts as zero; seq keeps events due at the same moment in the order they
  // were scheduled.
  events_.push_back({now() + std::max(0.0, delay), next_seq_++, std::move(fn)});
}

void SandboxEvents::run_due() {
  const std::uint64_t limit = next_seq_;
  const double t = now() + 1e-9;
  for (;;) {
    auto next = events_.end();
    for (auto it = events_.begin(); it != events_.end(); ++it)
      if (it->seq < limit && it->due <= t &&
          (next == events_.end() || it->due < next->due || (it->due == next->due && it->seq < next->seq)))
        next = it;
    if (next == events_.end()) return;
    // Moved out and erased before the call, because the callback may schedule more and reallocate
    // events_, leaving next invalid.
    std::function<void()> fn = std::move(next->fn);
    events_.erase(next);
    try {
      fn();
    } catch (const std::exception& e) {
      Log::fault(fault_kind(Fault::service_callback, e), std::string("service callback failed: ") + e.what());
    }
  }
}

}  // namespace hl
