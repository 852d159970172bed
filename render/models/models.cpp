#include "models.h"

#include <array>
#include <cmath>

#include "model_kinds.h"
#include "model_size.h"

namespace hl {

namespace {

struct KindEntry {
  ModelKind kind;
  glm::vec3 size;  // metres: the size the kind is laid out at
  void (*build)(const model_kinds::Job&);
};

// In the order of ModelKind.
constexpr std::array<KindEntry, 26> kKinds{{
    {ModelKind::box_truck, {2.5f, 3.4f, 8.5f}, model_kinds::box_truck},
    {ModelKind::tipper, {2.5f, 3.4f, 8.5f}, model_kinds::tipper},
    {ModelKind::tanker, {2.5f, 3.4f, 8.5f}, model_kinds::tanker},
    {ModelKind::road_train, {2.5f, 3.4f, 8.5f}, model_kinds::road_train},
    {ModelKind::car, {1.8f, 1.5f, 4.2f}, model_kinds::car},
    {ModelKind::van, {2.0f, 2.3f, 5.0f}, model_kinds::van},
    {ModelKind::bus, {2.5f, 3.2f, 11.0f}, model_kinds::bus},
    {ModelKind::tree, {4.0f, 6.0f, 4.0f}, model_kinds::tree},
    {ModelKind::pine, {3.0f, 7.0f, 3.0f}, model_kinds::pine},
    {ModelKind::bush, {1.6f, 1.0f, 1.6f}, model_kinds::bush},
    {ModelKind::rock, {1.0f, 0.7f, 1.0f}, model_kinds::rock},
    {ModelKind::lamp_post, {0.5f, 7.0f, 2.2f}, model_kinds::lamp_post},
    {ModelKind::traffic_light, {0.6f, 4.4f, 0.6f}, model_kinds::traffic_light},
    {ModelKind::fence, {2.0f, 1.1f, 0.1f}, model_kinds::fence},
    {ModelKind::bench, {1.8f, 0.9f, 0.6f}, model_kinds::bench},
    {ModelKind::cone, {0.4f, 0.7f, 0.4f}, model_kinds::cone},
    {ModelKind::barrier, {2.0f, 1.0f, 0.3f}, model_kinds::barrier},
    {ModelKind::chevron_sign, {1.6f, 1.6f, 0.16f}, model_kinds::chevron_sign},
    {ModelKind::bollard, {0.25f, 1.0f, 0.25f}, model_kinds::bollard},
    {ModelKind::building, {12.0f, 15.0f, 12.0f}, model_kinds::building},
    {ModelKind::house, {8.0f, 7.0f, 9.0f}, model_kinds::house},
    {ModelKind::warehouse, {20.0f, 8.0f, 30.0f}, model_kinds::warehouse},
    {ModelKind::marker_ring, {8.0f, 2.0f, 8.0f}, model_kinds::marker_ring},
    {ModelKind::arrow, {2.0f, 0.1f, 3.0f}, model_kinds::arrow},  // lying; standing below
    {ModelKind::beacon, {1.5f, 30.0f, 1.5f}, model_kinds::beacon},
    {ModelKind::water, {20.0f, 0.5f, 20.0f}, model_kinds::water},
}};
constexpr glm::vec3 kStandingArrow{0.6f, 2.0f, 3.0f};

constexpr bool in_kind_order() {
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  return kKinds.size() == enum_count<ModelKind>();
}
static_assert(in_kind_order(), "one entry a kind, in the order of ModelKind");

// A kind the enumeration does not name (a number cast to it) builds as the first one.
const KindEntry& entry(ModelKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return kKinds[i < kKinds.size() ? i : 0];
}

}  // namespace

glm::vec3 model_design_size(ModelKind kind, int variant) {
  if (kind == ModelKind::arrow && model_kinds::arrow_stands(variant)) return kStandingArrow;
  return entry(kind).size;
}

bool model_follows_size(ModelKind kind) {
  return kind == ModelKind::building || kind == ModelKind::warehouse;
}

BuiltModel build_model(ModelKind kind, glm::vec4 paint, int variant, glm::vec3 size) {
  BuiltModel out;
  // Laid out at most kLargest metres a side (the renderer stretches beyond), so that an absurd
  // size cannot ask for millions of windows.
  constexpr float kLargest = 400.0f;
  const bool sized = model_follows_size(kind) && size.x > 0.0f && size.y > 0.0f && size.z > 0.0f &&
                     std::isfinite(size.x + size.y + size.z);
  model_parts::MeshWriter writer(
      out.body, sized ? glm::min(size, glm::vec3(kLargest)) : model_design_size(kind, variant));
  // The paint is opaque: only glass lets light through.
  glm::vec4 opaque{glm::clamp(glm::vec3(paint), glm::vec3(0.0f), glm::vec3(1.0f)), 1.0f};
  entry(kind).build({out, writer, opaque, variant});
  return out;
}

}  // namespace hl
