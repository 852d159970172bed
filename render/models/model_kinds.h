// The builders of the kinds, one a kind, that build_model looks up by its table.
#pragma once

#include "model_parts.h"
#include "models.h"

namespace hl::model_kinds {

// What a kind's builder is given: the model to fill, a writer into its body that maps the
// kind's design size in metres into the unit box, the paint and the variant.
struct Job {
  BuiltModel& out;
  model_parts::MeshWriter& w;
  glm::vec4 paint;
  int variant;
};

// The wheel every vehicle shares: tyre, rim with spokes in two shades so that rolling reads, and
// a hub, about its centre with radius 1 and width 1 across x, `segments` round.
ModelMesh wheel(int segments);

// Whether an arrow of this variant stands up (odd) or lies on the ground (even).
inline bool arrow_stands(int variant) { return variant % 2 != 0; }

void box_truck(const Job&);
void tipper(const Job&);
void tanker(const Job&);
void road_train(const Job&);
void car(const Job&);
void van(const Job&);
void bus(const Job&);
void tree(const Job&);
void pine(const Job&);
void bush(const Job&);
void rock(const Job&);
void lamp_post(const Job&);
void traffic_light(const Job&);
void fence(const Job&);
void bench(const Job&);
void cone(const Job&);
void barrier(const Job&);
void chevron_sign(const Job&);
void bollard(const Job&);
void building(const Job&);
void house(const Job&);
void warehouse(const Job&);
void marker_ring(const Job&);
void arrow(const Job&);
void beacon(const Job&);
void water(const Job&);

}  // namespace hl::model_kinds
