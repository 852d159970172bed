#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/physics.h"
#include "hl/vehicle_camera.h"

namespace hl {

std::shared_ptr<Physics> attach_driving(Engine& engine, DrivingInput& input) {
  engine.add_service_tick([&engine, &input](double dt) { input.update(engine, static_cast<float>(dt)); });
  auto physics = attach_physics(engine);
  engine.add_service_tick([&engine](double dt) { follow_vehicle(engine, static_cast<float>(dt)); });
  return physics;
}

}  // namespace hl
