// The parts every model is put together from: boxes, prisms, cylinders, cones, rough spheres and
// rings, written straight into a mesh with flat or smooth normals and the clockwise winding the
// renderer expects. A model is laid out in metres at its nominal size and the writer maps it
// into the unit box, so that a wheel is round and a roof pitched as drawn when the renderer
// scales it back to that size.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <span>

#include "models.h"

namespace hl::model_parts {

glm::vec4 rgb(float r, float g, float b);
// `c` with its colour scaled by `f`, alpha kept.
glm::vec4 shade(glm::vec4 c, float f);
glm::vec4 mix(glm::vec4 a, glm::vec4 b, float t);

// A small deterministic stream of numbers for one variant of one kind.
class Dice {
 public:
  Dice(int variant, std::uint32_t salt);
  float next();  // 0..1
  float range(float lo, float hi);
  int pick(int n);  // 0..n-1

 private:
  std::uint32_t state_;
};

// Which of `n` choices a variant takes, changing every `every` variants: consecutive variants
// take turns through the choices, negative ones too.
int cycle(int variant, int n, int every = 1);

enum class Axis { x, y, z };

// Faces of a box, by the side they look to.
enum Face : unsigned {
  px = 1,
  nx = 2,
  py = 4,
  ny = 8,
  pz = 16,
  nz = 32,
  all_faces = 63,
  no_bottom = all_faces & ~ny,
};

class MeshWriter {
 public:
  // `nominal` is the size in metres that fills the unit box: x and z centred, y from the ground.
  MeshWriter(ModelMesh& mesh, glm::vec3 nominal);

  void paint(glm::vec4 colour, float glow = 0.0f);

  glm::vec3 to_unit(glm::vec3 metres) const;
  glm::vec3 nominal() const { return nominal_; }

  // A triangle or a flat quad (its corners in turn around the edge) looking to `outward`.
  void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 outward);
  void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 outward);
  // A quad on the plane `axis` = `at`, looking to the + side when `positive`, spanning lo..hi in
  // the two other axes (x before y before z).
  void panel(Axis axis, float at, bool positive, glm::vec2 lo, glm::vec2 hi);
  void box(glm::vec3 lo, glm::vec3 hi, unsigned faces = all_faces);
  // A convex outline (u, v), extruded along `axis` from `from` to `to`. The outline's plane is
  // (z, y) along x, (x, y) along z and (x, z) along y.
  void prism(Axis axis, std::span<const glm::vec2> outline, float from, float to, bool caps = true);
  // A cylinder or cone along `axis` from `base` for `length` (negative goes back), radii
  // (u, v) in the plane across it as for prism; an end whose radius is zero is a point.
  void frustum(Axis axis, glm::vec3 base, float length, glm::vec2 r0, glm::vec2 r1, int segments, bool cap0,
               bool cap1, bool smooth);
  // A rough sphere of flat facets; `jitter` moves each corner in or out by up to that fraction.
  void ellipsoid(glm::vec3 centre, glm::vec3 radii, int slices, int stacks, float jitter, Dice* dice);
  // An upright ring: its wall, seen from outside and from inside, and its top.
  void ring(glm::vec3 base, float inner, float outer, float height, int segments);

 private:
  void emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 na, glm::vec3 nb, glm::vec3 nc);
  // Adds the triangle of three vertices already written, wound to face their normals; false
  // when it has no area.
  bool indexed(unsigned a, unsigned b, unsigned c);
  glm::vec3 normal_to_unit(glm::vec3 n) const;

  ModelMesh& mesh_;
  glm::vec3 nominal_;
  glm::vec3 scale_;
  glm::vec4 colour_{1.0f};
  float glow_ = 0.0f;
};

// The point `along` the axis with (u, v) across it, in the planes prism and frustum use.
glm::vec3 on_axis(Axis axis, float along, float u, float v);

}  // namespace hl::model_parts
