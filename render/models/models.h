// The game's procedural models: every vehicle, tree, lamp post and building of the 3D view is
// built here from its kind and a few parameters, as plain triangles with a colour per vertex, so
// that the art is reviewed like code and tested without a window.
//
// A model is built once per kind and variant in its unit box: x across (-0.5..0.5), y up
// (0..1), z ahead (-0.5..0.5); the renderer scales it to its Model's size. Parts that move (a
// vehicle's wheels) or change colour (its lights) are listed apart from the body, so that one
// mesh serves every instance.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "hl/components.h"

namespace hl {

struct ModelVertex {
  glm::vec3 position;  // in the unit box
  glm::vec3 normal;    // unit length, outwards
  glm::vec4 colour;    // linear RGBA; alpha below 1 only for glass
  float glow = 0.0f;   // 0..1: how much the vertex shines unlit (lights, markers)
};

struct ModelMesh {
  std::vector<ModelVertex> vertices;
  std::vector<unsigned> indices;  // triangles, clockwise seen from outside (left-handed space)
};

// Where a wheel sits, in the unit box: it turns about its local x axis as the vehicle rolls, and
// a steered one turns about y by the steering angle.
struct WheelPlace {
  glm::vec3 centre{0.0f};
  float radius = 0.1f;  // of the unit box's height
  float width = 0.1f;   // of the unit box's width
  bool steered = false;
};

// A light whose colour follows the vehicle: a brake light shines when braking, a reversing light
// when driving backwards, headlights and tail lights always dimly.
enum class LightRole { head, tail, brake, reverse, indicator };
struct LightPlace {
  LightRole role = LightRole::tail;
  glm::vec3 centre{0.0f};  // in the unit box
  glm::vec3 half{0.02f};   // half extents of its box, in the unit box
};

struct BuiltModel {
  ModelMesh body;                  // everything that does not move, paint included
  ModelMesh wheel;                 // one wheel about its own centre, radius 1 and width 1
  std::vector<WheelPlace> wheels;  // empty for what has none
  std::vector<LightPlace> lights;
  float roll_height = 0.0f;  // height of the body's roll axis, in the unit box (vehicles)
};

// `paint` is the Model's main colour; `variant` picks among the kind's variations (roof shapes,
// window patterns, tree shapes), any int accepted. `size` is the Model's size in metres: a kind
// whose layout follows its size (see model_follows_size) lays its windows, floors and doors out
// in those metres, so that a large building has more of them rather than wider ones; the others,
// and a size not above zero on every axis, use the kind's design size.
[[nodiscard]] BuiltModel build_model(ModelKind kind, glm::vec4 paint, int variant, glm::vec3 size = {});

// Whether a kind's mesh depends on the size it is built at (buildings and warehouses), so that
// one mesh serves Models of the same size only.
[[nodiscard]] bool model_follows_size(ModelKind kind);

}  // namespace hl
