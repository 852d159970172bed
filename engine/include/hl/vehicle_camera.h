// A camera that follows the player's vehicle from behind and above, as the driving controller's
// own camera does. It moves its object while that object is active in the hierarchy; whether it
// draws is the camera component's business.
#pragma once

#include <memory>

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

  // The vehicle followed last: a new one is jumped to, not flown to.
  std::weak_ptr<const GameObject> following;
};

// Moves every active vehicle camera towards its place behind the active vehicle; `dt` in seconds
// of real time. A camera that has not followed yet jumps straight there.
void follow_vehicle(Engine& engine, float dt);

}  // namespace hl
