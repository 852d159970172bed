// A camera that follows the player's vehicle: from behind and above as a chase camera that swings
// round after the vehicle in a turn, looks ahead of it as it gathers speed and widens its view a
// little with speed; or from high above behind it, the second view. It never passes into a solid
// (a building, a lamp post): where one lies between the vehicle and where the camera would be, it
// comes in in front of it. It moves its object while that object is active in the hierarchy;
// whether it draws is the camera component's business.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "hl/components.h"

namespace hl {

class Engine;

class VehicleCamera : public Component {
 public:
  const char* type_name() const override { return "VehicleCamera"; }
  float distance = 13.0f;    // m behind the vehicle
  float height = 5.5f;       // m above it
  float look_height = 1.8f;  // m above the vehicle's origin that the camera looks at
  float follow = 4.0f;       // how quickly it catches up, per second
  float turn_follow = 3.0f;  // how quickly it swings round behind a turning vehicle, per second
  float look_ahead = 0.5f;   // s of the vehicle's travel that the camera looks ahead, up to 8 m
  float wide_fov = 6.0f;     // degrees added to the camera's field of view at 25 m/s and more

  // The second view: higher and further back, looking down on the vehicle and the road ahead.
  bool high_view = false;

  // The vehicle followed last: a new one is jumped to, not flown to.
  std::weak_ptr<const GameObject> following;

  // What the camera keeps from tick to tick: where its heading and look point have got to, the
  // camera's own field of view, and the solids near the vehicle it keeps out of.
  struct Solid {
    glm::vec3 center{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 half{0.5f};
  };
  float yaw = 0.0f;  // radians, the heading it sits behind
  glm::vec3 look{0.0f};
  glm::vec3 last_vehicle{0.0f};
  float base_fov = 0.0f;  // 0 until the camera's own field of view is taken
  std::vector<Solid> solids;
  int solids_age = 0;  // ticks since the solids were gathered
};

// Moves every active vehicle camera towards its place behind the active vehicle; `dt` in seconds
// of real time. A camera that has not followed yet jumps straight there.
void follow_vehicle(Engine& engine, float dt);

// Where along the segment from `from` to `to` it first enters `solid`: a fraction from 0 to 1, or
// more than 1 when it does not.
[[nodiscard]] float segment_hits(const VehicleCamera::Solid& solid, glm::vec3 from, glm::vec3 to);

}  // namespace hl
