/*
 * Registers the per-tick work of driving. Once switch_on has made a Bullet physics, the middle
 * tick steps it; until then track_motion estimates speed from how far the active vehicle moved
 * since the last tick. The estimate goes through steer_angle_for and wheel_radius_for into
 * record_motion, which writes it to the DrivingController. tracked_ and tracked_pos_ carry the
 * vehicle and its position between ticks.
 */
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "bullet_physics.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/vehicle_camera.h"

namespace hl {

Driving::Driving(Engine& engine, std::shared_ptr<DrivingInput> input, bool simulate)
    : engine_(engine), input_(std::move(input)) {
  // The ticks run in the order they are added: the input, the physics, the camera.
  input_tick_ =
      engine.add_service_tick([this, &engine](double dt) { input_->update(engine, static_cast<float>(dt)); });
  physics_tick_ = engine.add_service_tick([this, &engine](double) {
    if (physics_)
      physics_->step(engine.delta_time());
    else
      track_motion(engine.delta_time());
  });
  camera_tick_ =
      engine.add_service_tick([&engine](double dt) { follow_vehicle(engine, static_cast<float>(dt)); });
  if (simulate) switch_on();
}

void Driving::track_motion(float dt) {
  // The vehicle followed so far, while it still drives; else a search of the scenes.
  DrivingController* d = nullptr;
  if (auto held = std::const_pointer_cast<GameObject>(tracked_.lock()); held && held->active_in_hierarchy())
    d = held->get_component<DrivingController>();
  if (!d || !d->enabled()) d = active_vehicle(engine_);
  if (!d) {
    tracked_.reset();
    return;
  }
  const GameObject& o = d->object();
  glm::vec3 pos = o.position();
  // Compared before tracked_ is overwritten: for a vehicle just taken up, tracked_pos_ still holds
  // the previous one's position.
  const bool same = tracked_.lock().get() == &o;
  tracked_ = o.weak_from_this();
  glm::vec3 moved = pos - tracked_pos_;
  tracked_pos_ = pos;
  if (dt <= 0.0f) return;
  // A vehicle just taken up, or set down somewhere else by a script, did not drive there.
  constexpr float kFastest = 60.0f;  // m/s
  float speed = same ? glm::dot(moved, o.forward()) / dt : 0.0f;
  // The dot product sees only movement along forward, so the length check also catches a sideways
  // jump: at dt 0.02, more than 1.2 m zeroes the speed.
  if (std::abs(speed) > kFastest || glm::length(moved) > kFastest * dt) speed = 0.0f;
  const auto* body = o.get_component<BoxCollider>();
  const float height = body ? body->size.y : 1.0f;
  const VehicleSettings vs;
  record_motion(*d, speed, steer_angle_for(vs, d->steer, speed), wheel_radius_for(height), dt);
}

// Full steer gives max_steer_angle at rest and half of it at steer_fade_speed, in radians.
float steer_angle_for(const VehicleSettings& vs, float steer, float speed) {
  return std::clamp(steer, -1.0f, 1.0f) * glm::radians(vs.max_steer_angle) /
         (1.0f + std::abs(speed) / vs.steer_fade_speed);
}

float wheel_radius_for(float height) { return std::clamp(0.22f * height, 0.25f, 0.6f); }

void record_motion(DrivingController& vehicle, float speed, float steer_angle, float radius, float dt) {
  constexpr float kTurn = 2.0f * glm::pi<float>();
  vehicle.speed = speed;
  vehicle.steer_angle = steer_angle;
  // fmod keeps the sign of its dividend, so reversing can leave a negative angle; a full turn is
  // added, making -0.5 about 5.78.
  float roll = std::fmod(vehicle.wheel_angle + speed * dt / std::max(radius, 0.01f), kTurn);
  vehicle.wheel_angle = roll < 0.0f ? roll + kTurn : roll;
}

Physics& Driving::switch_on(PhysicsSettings settings) {
  // A later call returns the physics already made and ignores its settings.
  if (!physics_) physics_ = make_bullet_physics(engine_, settings);
  return *physics_;
}

std::unique_ptr<Driving> attach_driving(Engine& engine, std::shared_ptr<DrivingInput> input, bool simulate) {
  return std::make_unique<Driving>(engine, std::move(input), simulate);
}

}  // namespace hl
