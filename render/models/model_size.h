// The size in metres each kind is designed at. A Model of that size shows its kind undistorted
// (round wheels, square windows, roofs pitched as drawn); a scene may give any other size and the
// model stretches to it.
#pragma once

#include <glm/glm.hpp>

#include "hl/components.h"

namespace hl {

[[nodiscard]] glm::vec3 model_design_size(ModelKind kind, int variant);

}  // namespace hl
