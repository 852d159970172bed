#include "hud_guide.h"

#include <cmath>
#include <limits>

#include "frontend/driving_hud.h"
#include "hl/engine.h"

namespace hl {

namespace {

constexpr float kHalfWidth = 1.5f;  // m: half the width of the widest vehicle, for the route's margin

glm::vec2 ground(glm::vec3 p) { return {p.x, p.z}; }

// How far `p` lies from the polyline `route` (infinitely far from none).
float distance_to(const std::vector<glm::vec2>& route, glm::vec2 p) {
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i + 1 < route.size(); ++i) {
    const glm::vec2 ab = route[i + 1] - route[i];
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? glm::clamp(glm::dot(p - route[i], ab) / len2, 0.0f, 1.0f) : 0.0f;
    best = std::min(best, glm::distance(p, route[i] + ab * t));
  }
  return best;
}

}  // namespace

void HudGuide::plan(Engine& engine, Hud& hud) {
  if (since_solids_ < 0 || since_solids_ >= s_.solids_every) {
    solids_ = ground_obstacles(engine, hud.vehicle.y, route_settings_);
    since_solids_ = 0;
  }
  route_ = plan_route(ground(hud.vehicle), ground(hud.target), solids_, kHalfWidth, route_settings_);
  planned_for_ = hud.target;
  since_plan_ = 0;
  ++plans_;
}

void HudGuide::refresh(Engine& engine) {
  Hud& hud = engine.hud();
  haulage::describe_hud(engine, hud);
  if (hud.outcome != outcome_) {
    outcome_ = hud.outcome;
    outcome_since_ = engine.unscaled_time();
  }
  hud.outcome_since = outcome_since_;
  if (!hud.driving || !hud.has_target) {
    route_.clear();
    since_solids_ = -1;  // a new level, or a new part of one, may bring other solids
    return;
  }
  ++since_plan_;
  if (since_solids_ >= 0) ++since_solids_;
  const bool new_target = route_.empty() || glm::distance(planned_for_, hud.target) > 1.0f;
  const bool strayed =
      distance_to(route_, ground(hud.vehicle)) > s_.off_route && since_plan_ >= s_.replan_every;
  if (new_target || strayed) plan(engine, hud);
  hud.route = route_;
  // The solids the map shows, as a player sees them from above.
  const glm::vec2 at = ground(hud.vehicle);
  for (const Footprint& f : solids_) {
    const glm::vec2 c = ground(f.center);
    const glm::vec2 half(f.half.x, f.half.z);
    if (glm::distance(c, at) - glm::length(half) > s_.map_radius) continue;
    const glm::vec3 fwd = f.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    hud.blocks.push_back({c, half, std::atan2(fwd.x, fwd.z)});
  }
}

}  // namespace hl
