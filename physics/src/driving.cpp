#include "bullet_physics.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/vehicle_camera.h"

namespace hl {

Physics& Driving::switch_on(PhysicsSettings settings) {
  if (!physics_) physics_ = make_bullet_physics(engine_, settings);
  return *physics_;
}

std::shared_ptr<Driving> attach_driving(Engine& engine, DrivingInput& input, bool simulate) {
  auto driving = std::make_shared<Driving>(engine);
  Engine* e = &engine;
  engine.add_service_tick([e, &input](double dt) { input.update(*e, static_cast<float>(dt)); });
  engine.add_service_tick([e, driving](double) {
    if (Physics* physics = driving->physics()) physics->step(e->delta_time());
  });
  engine.add_service_tick([e](double dt) { follow_vehicle(*e, static_cast<float>(dt)); });
  if (simulate) driving->switch_on();
  return driving;
}

}  // namespace hl
