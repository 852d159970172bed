/*
 * Chooses the camera to draw with: the greatest depth wins, and among equals the one that became
 * usable last. Every call walks the scenes afresh, while seen_ carries the order numbers from call
 * to call.
 */
#include "hl/view_camera.h"

#include <algorithm>
#include <vector>

#include "hl/engine.h"

namespace hl {
namespace {

void collect(const GameObject& o, std::vector<const Camera*>& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (auto* cam = dynamic_cast<const Camera*>(c.get()); cam && cam->enabled()) out.push_back(cam);
  for (const auto& child : o.children()) collect(*child, out);
}

}  // namespace

const Camera* ViewCamera::pick(Engine& engine) {
  std::vector<const Camera*> usable;
  for (Scene* s : engine.scenes())
    if (s)
      for (const auto& r : s->roots) collect(*r, usable);
  // Forget cameras that went away or were switched off: switched on again, they are new.
  for (auto it = seen_.begin(); it != seen_.end();) {
    // The owner is compared as well as the pointer, because a new camera may get the address of a
    // freed one. The search comes first, so a pointer no longer in use is not followed.
    bool still = std::find(usable.begin(), usable.end(), it->first) != usable.end() &&
                 it->second.alive.lock().get() == it->first->owner();
    it = still ? std::next(it) : seen_.erase(it);
  }
  const Camera* best = nullptr;
  std::uint64_t best_order = 0;
  for (const Camera* c : usable) {
    // A camera already known keeps its number.
    auto [it, fresh] = seen_.try_emplace(c, Seen{c->owner()->weak_from_this(), 0});
    if (fresh) it->second.order = next_order_++;
    std::uint64_t order = it->second.order;
    if (!best || c->depth > best->depth || (c->depth == best->depth && order > best_order)) {
      best = c;
      best_order = order;
    }
  }
  return best;
}

}  // namespace hl
