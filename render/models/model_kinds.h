// The builders of each family of kinds, called by build_model.
#pragma once

#include "models.h"

namespace hl::model_kinds {

// The wheel every vehicle shares: tyre, rim with spokes in two shades so that rolling reads, and
// a hub, about its centre with radius 1 and width 1 across x.
ModelMesh wheel();

void garage_vehicle(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);
void road_vehicle(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);
void nature(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);
void street(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);
void building(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);
void target(ModelKind kind, glm::vec4 paint, int variant, BuiltModel& out);

}  // namespace hl::model_kinds
