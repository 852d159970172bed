#include "models.h"

#include "model_kinds.h"

namespace hl {

BuiltModel build_model(ModelKind kind, glm::vec4 paint, int variant) {
  BuiltModel out;
  switch (kind) {
    case ModelKind::box_truck:
    case ModelKind::tipper:
    case ModelKind::tanker:
    case ModelKind::road_train:
      model_kinds::garage_vehicle(kind, paint, variant, out);
      break;
    case ModelKind::car:
    case ModelKind::van:
    case ModelKind::bus:
      model_kinds::road_vehicle(kind, paint, variant, out);
      break;
    case ModelKind::tree:
    case ModelKind::pine:
    case ModelKind::bush:
    case ModelKind::rock:
      model_kinds::nature(kind, paint, variant, out);
      break;
    case ModelKind::lamp_post:
    case ModelKind::traffic_light:
    case ModelKind::fence:
    case ModelKind::bench:
    case ModelKind::cone:
    case ModelKind::barrier:
    case ModelKind::chevron_sign:
    case ModelKind::bollard:
      model_kinds::street(kind, paint, variant, out);
      break;
    case ModelKind::building:
    case ModelKind::house:
    case ModelKind::warehouse:
      model_kinds::building(kind, paint, variant, out);
      break;
    case ModelKind::marker_ring:
    case ModelKind::arrow:
    case ModelKind::beacon:
    case ModelKind::water:
      model_kinds::target(kind, paint, variant, out);
      break;
  }
  return out;
}

}  // namespace hl
