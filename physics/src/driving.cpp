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
    if (physics_) physics_->step(engine.delta_time());
  });
  camera_tick_ =
      engine.add_service_tick([&engine](double dt) { follow_vehicle(engine, static_cast<float>(dt)); });
  if (simulate) switch_on();
}

Physics& Driving::switch_on(PhysicsSettings settings) {
  if (!physics_) physics_ = make_bullet_physics(engine_, settings);
  return *physics_;
}

std::unique_ptr<Driving> attach_driving(Engine& engine, std::shared_ptr<DrivingInput> input, bool simulate) {
  return std::make_unique<Driving>(engine, std::move(input), simulate);
}

}  // namespace hl
