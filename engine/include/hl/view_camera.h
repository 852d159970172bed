// Which camera draws the view: the enabled camera, active in the hierarchy, with the highest
// depth; among cameras of equal depth the one enabled (or whose object became active) last, so a
// cutscene's camera takes the view from the driving camera the moment it is switched on.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "hl/components.h"

namespace hl {

class Engine;

class ViewCamera {
 public:
  // Looks at the cameras as they are now; call once a frame.
  const Camera* pick(Engine& engine);

 private:
  struct Seen {
    std::weak_ptr<GameObject> alive;
    std::uint64_t order;
  };
  std::unordered_map<const Camera*, Seen> seen_;  // cameras usable last time, by when they became so
  std::uint64_t next_order_ = 0;
};

}  // namespace hl
