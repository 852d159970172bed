// Keeps the engine's HUD (hl/hud.h) up to date for the frame about to be drawn: what the game
// says, the route to the target planned around the solids as the autopilot plans its own, the
// solids near the vehicle for the map, and when an outcome panel came up, for its effects.
#pragma once

#include <vector>

#include "autopilot.h"
#include "hl/hud.h"

namespace hl {

class HudGuide {
 public:
  struct Settings {
    float map_radius = 90.0f;  // m around the vehicle whose solids the map gets
    float off_route = 8.0f;    // m off the route that take a new one
    int replan_every = 90;     // refreshes at least between two plans (a plan takes some milliseconds)
    int solids_every = 120;    // refreshes between two looks at which solids are in play
  };
  HudGuide() = default;
  explicit HudGuide(Settings s) : s_(s) {}
  void refresh(Engine& engine);
  [[nodiscard]] int plans() const { return plans_; }

 private:
  void plan(Engine& engine, Hud& hud);
  Settings s_;
  AutopilotSettings route_settings_{.cell = 2.0f, .margin = 30.0f, .max_cells = 60000.0f};
  std::vector<Footprint> solids_;
  std::vector<glm::vec2> route_;
  glm::vec3 planned_for_{0.0f};
  int since_plan_ = 0;
  int since_solids_ = -1;  // below 0: look now
  int plans_ = 0;
  Outcome outcome_ = Outcome::none;
  double outcome_since_ = 0.0;
};

}  // namespace hl
