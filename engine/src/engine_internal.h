// Private state of the engine, shared by its implementation files only.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "hl/engine.h"
#include "hl/reflect.h"

namespace hl {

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
