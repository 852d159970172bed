// Private state of the engine, shared by its implementation files only.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace hl {

struct Engine::SequenceSlot {
  enum class State { running, done, stopped };
  std::uint64_t id = 0;
  Script* owner = nullptr;
  GameObject* object = nullptr;
  std::coroutine_handle<SequencePromise> handle;
  State state = State::running;
  bool executing = false;
  // The wait it is in, kept here so that the due check does not touch the coroutine frame.
  WaitClock clock = WaitClock::none;
  double wait_until = 0.0;  // in the clock's ticks (game: scaled ticks, real: frames)
  std::int64_t waited_in_frame = -1;
};

struct Engine::DelayedCall {
  Script* owner;  // null once fired or cancelled
  std::string method;
  const MethodInfo* info;
  double due;  // scaled ticks
  std::int64_t scheduled_frame;
  std::uint64_t seq;
};

struct Engine::Overlap {
  BoxCollider* a;
  BoxCollider* b;
};

// Parsed scene files, kept so that reloads and copies build from the same data.
struct Engine::SceneCache {
  std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> files;
};

}  // namespace hl
