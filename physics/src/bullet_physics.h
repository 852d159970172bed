// The Bullet physics itself, not yet stepped by anything: attach_physics and Driving step it.
#pragma once

#include <memory>

#include "hl/physics.h"

namespace hl {

std::unique_ptr<Physics> make_bullet_physics(Engine& engine, PhysicsSettings settings);

}  // namespace hl
