#include "hl/vehicle_camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/reflect.h"

namespace hl {

HAULAGE_REGISTER(VehicleCamera, t) {
  t.field("distance", &VehicleCamera::distance).field("height", &VehicleCamera::height);
  t.field("look_height", &VehicleCamera::look_height).field("follow", &VehicleCamera::follow);
  t.field("turn_follow", &VehicleCamera::turn_follow).field("look_ahead", &VehicleCamera::look_ahead);
  t.field("wide_fov", &VehicleCamera::wide_fov);
}

namespace {

constexpr float kMostLookAhead = 8.0f;  // m
constexpr float kWideSpeed = 25.0f;     // m/s at which the view is widest
constexpr float kClearance = 0.6f;      // m kept between the camera and a solid in its way
constexpr float kSolidsRadius = 70.0f;  // m around the vehicle whose solids the camera keeps out of
constexpr int kSolidsEvery = 30;        // ticks between two gatherings of them
constexpr float kHighDistance = 1.5f;   // the high view's distance and height, as multiples
constexpr float kHighHeight = 2.6f;
constexpr float kPi = 3.14159265f;

// Faces +Z along `dir`: turned about the up axis, then tipped down or up.
glm::quat looking(glm::vec3 dir) {
  float yaw = std::atan2(dir.x, dir.z);
  float pitch = std::atan2(-dir.y, std::sqrt(dir.x * dir.x + dir.z * dir.z));
  return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0));
}

// Whether `o` is `vehicle`, lies under it, or is moved by a rigid body or a waypoint follower on
// it or above it.
bool moves_or_is(const GameObject& o, const GameObject& vehicle) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &vehicle || p->get_component<RigidBody>() || p->get_component<WaypointFollower>()) return true;
  return false;
}

// The solid boxes near `at` that stay where they are: enabled, non-trigger colliders active in the
// hierarchy, the vehicle's own and those of what moves left out.
void gather(Engine& engine, const GameObject& vehicle, glm::vec3 at, std::vector<VehicleCamera::Solid>& out) {
  out.clear();
  for (BoxCollider* col : engine.components_of<BoxCollider>()) {
    GameObject& o = col->object();
    if (!col->enabled() || col->is_trigger || !o.active_in_hierarchy() || moves_or_is(o, vehicle)) continue;
    const glm::mat4 m = o.world_matrix();
    const glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                          glm::length(glm::vec3(m[2])));
    VehicleCamera::Solid s{glm::vec3(m * glm::vec4(col->center, 1.0f)), o.rotation(),
                           glm::abs(col->size * scale) * 0.5f};
    if (glm::distance(s.center, at) - glm::length(s.half) < kSolidsRadius) out.push_back(s);
  }
}

float approach_angle(float from, float to, float share) {
  return from + std::remainder(to - from, 2.0f * kPi) * share;
}

}  // namespace

float segment_hits(const VehicleCamera::Solid& solid, glm::vec3 from, glm::vec3 to) {
  // In the box's own frame the segment meets an axis-aligned box: the slab test.
  const glm::quat inv = glm::inverse(solid.rotation);
  const glm::vec3 a = inv * (from - solid.center), d = inv * (to - from);
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-8f) {
      if (std::abs(a[i]) > solid.half[i]) return 2.0f;
      continue;
    }
    float near = (-solid.half[i] - a[i]) / d[i], far = (solid.half[i] - a[i]) / d[i];
    if (near > far) std::swap(near, far);
    t0 = std::max(t0, near);
    t1 = std::min(t1, far);
    if (t0 > t1) return 2.0f;
  }
  return t0;
}

void follow_vehicle(Engine& engine, float dt) {
  DrivingController* vehicle = active_vehicle(engine);
  if (!vehicle) return;
  const GameObject& v = vehicle->object();
  const glm::vec3 pos = v.position();
  glm::vec3 fwd = v.forward();
  fwd.y = 0.0f;
  fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
  const float heading = std::atan2(fwd.x, fwd.z);
  for (VehicleCamera* camera : engine.components_of<VehicleCamera>()) {
    VehicleCamera& cam = *camera;
    GameObject& o = cam.object();
    if (!cam.enabled() || !o.active_in_hierarchy()) continue;
    auto* lens = o.get_component<Camera>();
    const bool jump = cam.following.lock().get() != &v;
    cam.following = v.weak_from_this();
    auto eased = [&](float rate) { return jump ? 1.0f : 1.0f - std::exp(-rate * dt); };
    // How fast the vehicle goes along its heading, from how far it came since the last tick.
    const float speed = jump || dt <= 0.0f ? 0.0f : glm::dot(pos - cam.last_vehicle, fwd) / dt;
    cam.last_vehicle = pos;
    if (lens && cam.base_fov <= 0.0f) cam.base_fov = lens->field_of_view;

    cam.yaw = jump ? heading : approach_angle(cam.yaw, heading, eased(cam.turn_follow));
    const glm::vec3 behind(std::sin(cam.yaw), 0.0f, std::cos(cam.yaw));
    const float ahead = std::clamp(speed * cam.look_ahead, 0.0f, kMostLookAhead);
    const glm::vec3 look_at = pos + glm::vec3(0, cam.look_height, 0) + fwd * ahead;
    cam.look = glm::mix(cam.look, look_at, eased(cam.follow * 1.5f));
    const float far = cam.high_view ? cam.distance * kHighDistance : cam.distance;
    const float up = cam.high_view ? cam.height * kHighHeight : cam.height;
    const glm::vec3 want = pos - behind * far + glm::vec3(0, up, 0);
    glm::vec3 at = glm::mix(o.position(), want, eased(cam.follow));

    // Kept out of the solids: where one lies between a point above the vehicle and the
    // camera, the camera comes in in front of it at once (and eases out again after).
    if (cam.solids_age <= 0 || jump) {
      gather(engine, v, pos, cam.solids);
      cam.solids_age = kSolidsEvery;
    }
    --cam.solids_age;
    const glm::vec3 pivot = pos + glm::vec3(0, cam.look_height, 0);
    const glm::vec3 reach = at - pivot;
    const float length = glm::length(reach);
    if (length > 1e-3f) {
      const glm::vec3 beyond = pivot + reach * ((length + kClearance) / length);
      float first = 2.0f;
      for (const auto& solid : cam.solids) first = std::min(first, segment_hits(solid, pivot, beyond));
      if (first <= 1.0f) {
        const float keep = std::max(0.0f, first * (length + kClearance) - kClearance);
        at = pivot + reach * (keep / length);
      }
    }
    o.set_position(at);
    o.set_rotation(looking(cam.look - at));
    if (lens && cam.base_fov > 0.0f) {
      const float wide = cam.base_fov + cam.wide_fov * std::clamp(speed / kWideSpeed, 0.0f, 1.0f);
      lens->field_of_view += (wide - lens->field_of_view) * eased(2.0f);
    }
  }
}

}  // namespace hl
