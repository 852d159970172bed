// An autopilot for the player's vehicle: plans a way on the ground around the scene's solid
// colliders to a target volume, then steers, accelerates and brakes along it through the same
// driving controller a player uses. Used by tools and scenarios, never by the game.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "hl/components.h"

namespace hl {

class Engine;

struct AutopilotSettings {
  float cell = 1.0f;            // m: grid cell of the route planner
  float margin = 40.0f;         // m of ground searched beyond the start and the target
  float max_cells = 400000.0f;  // the grid coarsens beyond this many cells
  float clearance = 0.5f;       // m kept between the vehicle's side and a solid, at least
  float comfort = 2.0f;         // m beyond that within which the route prefers not to run
  float step_height = 0.5f;     // m: solids lower than this above the wheels are driven over
  float lookahead = 7.0f;       // m ahead on the route that the steering aims at, at least
  float cruise_speed = 9.0f;    // m/s on straight road (the vehicle's own maximum caps it)
  float corner_speed = 3.5f;    // m/s through the sharpest turns
  float full_lock = 25.0f;      // degrees off the route's heading that take full steering
  float stuck_time = 1.5f;      // s without progress before backing up
  float back_up_time = 1.2f;    // s of backing up
};

// A solid's footprint on the ground: a box seen from above.
struct Footprint {
  glm::vec3 center{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 half{0.5f};
};

// The solids a vehicle standing at height `ground_y` could run into: enabled, non-trigger box
// colliders active in the hierarchy that reach into the band from `ground_y + step_height` to
// `ground_y + 2.5` m, other than those of moving bodies (rigid bodies, waypoint followers).
[[nodiscard]] std::vector<Footprint> ground_obstacles(Engine& engine, float ground_y,
                                                      const AutopilotSettings& s);

// A route on the ground plane (x, z) from `from` to `to` that keeps `half_width + clearance` away
// from every footprint; a straight line when no way is found. The first point is `from`, the last
// `to`; points in between mark turns.
[[nodiscard]] std::vector<glm::vec2> plan_route(glm::vec2 from, glm::vec2 to,
                                                const std::vector<Footprint>& obstacles, float half_width,
                                                const AutopilotSettings& s);

class Autopilot {
 public:
  explicit Autopilot(AutopilotSettings settings = {}) : s_(settings) {}
  // Plans from where `vehicle` stands to the centre of `target`, or to a point on the ground.
  void start(Engine& engine, const DrivingController& vehicle, const BoxCollider& target);
  void start(Engine& engine, const DrivingController& vehicle, glm::vec3 target);

  struct Controls {
    float steer = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
  };
  // This frame's pedals and steering; `forward_speed` in m/s, `dt` in s.
  Controls drive(Engine& engine, const DrivingController& vehicle, float forward_speed, float dt);

  [[nodiscard]] const std::vector<glm::vec2>& route() const { return route_; }
  [[nodiscard]] int replans() const { return replans_; }

 private:
  void plan(Engine& engine, const DrivingController& vehicle);
  AutopilotSettings s_;
  glm::vec2 goal_{0.0f};
  std::vector<glm::vec2> route_;
  std::size_t progress_ = 0;  // index of the route segment the vehicle is on
  float stuck_for_ = 0.0f;
  float backing_for_ = 0.0f;
  float last_steer_ = 0.0f;
  glm::vec2 last_pos_{0.0f};
  int replans_ = 0;
};

}  // namespace hl
