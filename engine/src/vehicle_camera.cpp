#include "hl/vehicle_camera.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/reflect.h"

namespace hl {

HAULAGE_REGISTER(VehicleCamera, t) {
  t.field("distance", &VehicleCamera::distance).field("height", &VehicleCamera::height);
  t.field("look_height", &VehicleCamera::look_height).field("follow", &VehicleCamera::follow);
}

namespace {

// Faces +Z along `dir`: turned about the up axis, then tipped down or up.
glm::quat looking(glm::vec3 dir) {
  float yaw = std::atan2(dir.x, dir.z);
  float pitch = std::atan2(-dir.y, std::sqrt(dir.x * dir.x + dir.z * dir.z));
  return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0));
}

}  // namespace

void follow_vehicle(Engine& engine, float dt) {
  DrivingController* vehicle = active_vehicle(engine);
  if (!vehicle) return;
  const GameObject& v = vehicle->object();
  glm::vec3 pos = v.position();
  glm::vec3 fwd = v.forward();
  fwd.y = 0.0f;
  fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
  for (VehicleCamera* camera : engine.components_of<VehicleCamera>()) {
    VehicleCamera& cam = *camera;
    GameObject& o = cam.object();
    if (!cam.enabled() || !o.active_in_hierarchy()) continue;
    glm::vec3 want = pos - fwd * cam.distance + glm::vec3(0, cam.height, 0);
    bool jump = cam.following.lock().get() != &v;
    cam.following = v.weak_from_this();
    glm::vec3 at = jump ? want : glm::mix(o.position(), want, 1.0f - std::exp(-cam.follow * dt));
    o.set_position(at);
    o.set_rotation(looking(pos + glm::vec3(0, cam.look_height, 0) - at));
  }
}

}  // namespace hl
