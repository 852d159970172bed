// The owner's hold on a service tick (Engine::add_service_tick): dropping it removes the tick.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace hl {

namespace detail {
struct EngineImpl;
struct ServiceTicks;
}  // namespace detail

// Whoever registers a tick keeps its connection as a member, and the tick uses only what that
// owner owns (and the engine that calls it), so the tick can never outlive what it touches. An
// owner whose tick captures `this` does not move (its copies are deleted).
// Either side may go first: the engine never runs a tick whose connection is gone, and a
// connection whose engine is gone removes nothing. Move-only; a default-made or moved-from
// connection holds no tick.
class [[nodiscard]] TickConnection {
 public:
  TickConnection() = default;
  TickConnection(TickConnection&& other) noexcept;
  // Removes the tick this connection held, then takes over `other`'s.
  TickConnection& operator=(TickConnection&& other) noexcept;
  TickConnection(const TickConnection&) = delete;
  TickConnection& operator=(const TickConnection&) = delete;
  ~TickConnection() { disconnect(); }

  // Removes the tick now. From inside a tick (this one or another) it is safe too: a removed
  // tick that has not run yet in this frame does not run, and a running one finishes its call.
  void disconnect() noexcept;
  // Whether the tick is still registered with a live engine.
  [[nodiscard]] bool connected() const;

 private:
  friend struct detail::EngineImpl;
  TickConnection(std::weak_ptr<detail::ServiceTicks> ticks, std::uint64_t id)
      : ticks_(std::move(ticks)), id_(id) {}
  std::weak_ptr<detail::ServiceTicks> ticks_;
  std::uint64_t id_ = 0;
};

}  // namespace hl
