/*
 * Turns simple solids given in metres into coloured, indexed triangles in the unit box. Larger
 * shapes break down into smaller ones, box through panel into quad, prism into quad and tri,
 * ellipsoid into tri, and each triangle passes through indexed, which drops those without area and
 * sets the winding from the normals. Callers may therefore give corners in either direction as
 * long as they say which way is out. Colour and glow are state, so paint must come before the
 * shapes it is meant for. Dice and cycle turn a variant number into repeatable choices for the
 * builders.
 */
#include "model_parts.h"

#include <cmath>
#include <vector>

namespace hl::model_parts {

namespace {
constexpr float kPi = 3.14159265358979f;
// Twice the area, in the unit box, below which a triangle is left out: a cone's point or a
// sphere's pole would otherwise give triangles of no area.
constexpr float kMinDoubleArea = 1e-9f;

// Each step can be undone, so different inputs give different outputs. Zero maps to zero, which is
// why Dice adds a constant before mixing.
std::uint32_t mix_bits(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
}  // namespace

glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }
// Factors above 1 brighten, so each channel is capped: 0.95 at 1.1 gives 1, not 1.045.
glm::vec4 shade(glm::vec4 c, float f) { return {glm::min(glm::vec3(c) * f, glm::vec3(1.0f)), c.a}; }
glm::vec4 mix(glm::vec4 a, glm::vec4 b, float t) { return a + (b - a) * t; }

Dice::Dice(int variant, std::uint32_t salt)
    : state_(mix_bits(static_cast<std::uint32_t>(variant) * 0x9e3779b9U ^ mix_bits(salt + 1U))) {}

float Dice::next() {
  state_ = mix_bits(state_ + 0x6d2b79f5U);
  // A float holds 24 bits exactly, so the largest result is 16777215 / 16777216 and 1 never comes
  // out.
  return static_cast<float>(state_ >> 8) / 16777216.0f;
}

float Dice::range(float lo, float hi) { return lo + (hi - lo) * next(); }

int Dice::pick(int n) { return n <= 1 ? 0 : static_cast<int>(next() * static_cast<float>(n)) % n; }

int cycle(int variant, int n, int every) {
  // Rounds down for negatives too, where plain division would lengthen the group around 0. With
  // every = 2, variants -2 and -1 give step -1 and, for n = 3, choice 2. Adding 1 before negating
  // keeps the lowest int from overflowing. Both n and every must be above zero.
  int step = variant >= 0 ? variant / every : -((-(variant + 1)) / every) - 1;
  return (step % n + n) % n;
}

glm::vec3 on_axis(Axis axis, float along, float u, float v) {
  switch (axis) {
    case Axis::x:
      return {along, v, u};  // outline (z, y)
    case Axis::y:
      return {u, along, v};  // outline (x, z)
    case Axis::z:
      break;
  }
  return {u, v, along};  // outline (x, y)
}

MeshWriter::MeshWriter(ModelMesh& mesh, glm::vec3 nominal)
    : mesh_(mesh), nominal_(nominal), scale_(1.0f / nominal) {}

void MeshWriter::paint(glm::vec4 colour, float glow) {
  colour_ = colour;
  glow_ = glow;
}

glm::vec3 MeshWriter::to_unit(glm::vec3 metres) const { return metres * scale_; }

// Positions are divided by the nominal size, so normals are multiplied by it to stay square to the
// surface. With nominal (2, 1, 1) the edge (1, -1, 0) becomes (0.5, -1, 0) and the normal (1, 1,
// 0) becomes (2, 1, 0) before normalising, still at right angles.
glm::vec3 MeshWriter::normal_to_unit(glm::vec3 n) const { return glm::normalize(n * nominal_); }

bool MeshWriter::indexed(unsigned a, unsigned b, unsigned c) {
  const ModelVertex &va = mesh_.vertices[a], &vb = mesh_.vertices[b], &vc = mesh_.vertices[c];
  glm::vec3 geometric = glm::cross(vb.position - va.position, vc.position - va.position);
  if (glm::length(geometric) < kMinDoubleArea) return false;
  // Clockwise seen from outside in a left-handed space: the cross product of the first two
  // edges points out.
  if (glm::dot(geometric, va.normal + vb.normal + vc.normal) < 0.0f) std::swap(b, c);
  mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  return true;
}

void MeshWriter::emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 na, glm::vec3 nb, glm::vec3 nc) {
  auto base = static_cast<unsigned>(mesh_.vertices.size());
  mesh_.vertices.push_back({to_unit(a), normal_to_unit(na), colour_, glow_});
  mesh_.vertices.push_back({to_unit(b), normal_to_unit(nb), colour_, glow_});
  mesh_.vertices.push_back({to_unit(c), normal_to_unit(nc), colour_, glow_});
  // A rejected triangle takes its three vertices back out, so none are left without an index.
  if (!indexed(base, base + 1, base + 2)) mesh_.vertices.resize(base);
}

void MeshWriter::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 outward) {
  glm::vec3 n = glm::cross(b - a, c - a);
  if (glm::length(n) == 0.0f) return;
  if (glm::dot(n, outward) < 0.0f) n = -n;
  emit(a, b, c, n, n, n);
}

void MeshWriter::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 outward) {
  // The diagonals give a normal that weighs all four corners. They fail when d falls on b, for
  // instance, and then the first three corners decide; if those have no area either, nothing is
  // drawn.
  glm::vec3 n = glm::cross(c - a, d - b);
  if (glm::length(n) == 0.0f) n = glm::cross(b - a, c - a);
  if (glm::length(n) == 0.0f) return;
  if (glm::dot(n, outward) < 0.0f) n = -n;
  glm::vec3 ua = to_unit(a), ub = to_unit(b), uc = to_unit(c), ud = to_unit(d);
  glm::vec3 first = glm::cross(ub - ua, uc - ua), second = glm::cross(uc - ua, ud - ua);
  // A flat quad shares its four corners between its two triangles; one that folds, or has a
  // corner on another, is written as two triangles.
  bool flat = glm::length(first) >= kMinDoubleArea && glm::length(second) >= kMinDoubleArea &&
              glm::dot(glm::normalize(first), glm::normalize(second)) > 0.999f;
  if (!flat) {
    emit(a, b, c, n, n, n);
    emit(a, c, d, n, n, n);
    return;
  }
  auto base = static_cast<unsigned>(mesh_.vertices.size());
  for (glm::vec3 p : {ua, ub, uc, ud}) mesh_.vertices.push_back({p, normal_to_unit(n), colour_, glow_});
  indexed(base, base + 1, base + 2);
  indexed(base, base + 2, base + 3);
}

void MeshWriter::panel(Axis axis, float at, bool positive, glm::vec2 lo, glm::vec2 hi) {
  float s = positive ? 1.0f : -1.0f;
  switch (axis) {
    case Axis::x:
      quad({at, lo.x, lo.y}, {at, hi.x, lo.y}, {at, hi.x, hi.y}, {at, lo.x, hi.y}, {s, 0, 0});
      return;
    case Axis::y:
      quad({lo.x, at, lo.y}, {hi.x, at, lo.y}, {hi.x, at, hi.y}, {lo.x, at, hi.y}, {0, s, 0});
      return;
    case Axis::z:
      quad({lo.x, lo.y, at}, {hi.x, lo.y, at}, {hi.x, hi.y, at}, {lo.x, hi.y, at}, {0, 0, s});
      return;
  }
}

void MeshWriter::box(glm::vec3 lo, glm::vec3 hi, unsigned faces) {
  if (faces & px) panel(Axis::x, hi.x, true, {lo.y, lo.z}, {hi.y, hi.z});
  if (faces & nx) panel(Axis::x, lo.x, false, {lo.y, lo.z}, {hi.y, hi.z});
  if (faces & py) panel(Axis::y, hi.y, true, {lo.x, lo.z}, {hi.x, hi.z});
  if (faces & ny) panel(Axis::y, lo.y, false, {lo.x, lo.z}, {hi.x, hi.z});
  if (faces & pz) panel(Axis::z, hi.z, true, {lo.x, lo.y}, {hi.x, hi.y});
  if (faces & nz) panel(Axis::z, lo.z, false, {lo.x, lo.y}, {hi.x, hi.y});
}

void MeshWriter::prism(Axis axis, std::span<const glm::vec2> outline, float from, float to, bool caps) {
  if (outline.size() < 3) return;
  // The mean of a convex outline's corners lies inside it, so the way from there to an edge's
  // middle points out, whichever way round the outline runs.
  glm::vec2 centroid(0.0f);
  for (glm::vec2 p : outline) centroid += p;
  centroid /= static_cast<float>(outline.size());
  auto at = [&](glm::vec2 p, float along) { return on_axis(axis, along, p.x, p.y); };
  for (std::size_t i = 0; i < outline.size(); ++i) {
    glm::vec2 p = outline[i], q = outline[(i + 1) % outline.size()];
    glm::vec2 mid = (p + q) * 0.5f - centroid;
    glm::vec3 out = on_axis(axis, 0.0f, mid.x, mid.y);
    quad(at(p, from), at(q, from), at(q, to), at(p, to), out);
  }
  if (!caps) return;
  glm::vec3 end = on_axis(axis, to > from ? 1.0f : -1.0f, 0.0f, 0.0f);
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
    tri(at(outline[0], to), at(outline[i], to), at(outline[i + 1], to), end);
    tri(at(outline[0], from), at(outline[i], from), at(outline[i + 1], from), -end);
  }
}

void MeshWriter::frustum(Axis axis, glm::vec3 base, float length, glm::vec2 r0, glm::vec2 r1, int segments,
                         bool cap0, bool cap1, bool smooth) {
  std::vector<glm::vec3> ring0, ring1, normals;
  // How far the side's normal leans along the axis: the mean loss of radius per metre. From 0.24
  // to 0.14 over 2.8 m it is about 0.036. The length must not be zero.
  float slope = ((r0.x + r0.y) - (r1.x + r1.y)) * 0.5f / length;
  for (int i = 0; i < segments; ++i) {
    float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    float c = std::cos(t), s = std::sin(t);
    ring0.push_back(base + on_axis(axis, 0.0f, r0.x * c, r0.y * s));
    ring1.push_back(base + on_axis(axis, length, r1.x * c, r1.y * s));
    glm::vec2 across =
        glm::normalize(glm::vec2(c / glm::max(r0.x + r1.x, 1e-6f), s / glm::max(r0.y + r1.y, 1e-6f)));
    normals.push_back(on_axis(axis, slope, across.x, across.y));
  }
  // A smooth side shares each corner among the triangles around it.
  auto first = static_cast<unsigned>(mesh_.vertices.size());
  // Corners go in pairs, so step i has its base corner at first + 2i and its far corner right
  // after. When one end is a point, indexed drops the empty half of each side.
  if (smooth) {
    for (int i = 0; i < segments; ++i) {
      mesh_.vertices.push_back({to_unit(ring0[i]), normal_to_unit(normals[i]), colour_, glow_});
      mesh_.vertices.push_back({to_unit(ring1[i]), normal_to_unit(normals[i]), colour_, glow_});
    }
  }
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % segments;
    if (smooth) {
      auto a0 = first + 2 * static_cast<unsigned>(i), b0 = first + 2 * static_cast<unsigned>(j);
      indexed(a0, b0, b0 + 1);
      indexed(a0, b0 + 1, a0 + 1);
    } else {
      glm::vec3 out = normals[i] + normals[j];
      tri(ring0[i], ring0[j], ring1[j], out);
      tri(ring0[i], ring1[j], ring1[i], out);
    }
  }
  glm::vec3 up = on_axis(axis, length > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
  // Caps are fans with vertices of their own, so the rim stays a hard edge even on a smooth side.
  // An end of zero radius adds nothing, as tri rejects it.
  for (int i = 1; i + 1 < segments; ++i) {
    if (cap0) tri(ring0[0], ring0[i], ring0[i + 1], -up);
    if (cap1) tri(ring1[0], ring1[i], ring1[i + 1], up);
  }
}

void MeshWriter::ellipsoid(glm::vec3 centre, glm::vec3 radii, int slices, int stacks, float jitter,
                           Dice* dice) {
  // Corners row by row from the top; a pole is one corner, so its row shares one jitter.
  std::vector<glm::vec3> corners;
  for (int i = 0; i <= stacks; ++i) {
    float phi = kPi * static_cast<float>(i) / static_cast<float>(stacks);
    float pole = dice && (i == 0 || i == stacks) ? 1.0f + jitter * (dice->next() * 2.0f - 1.0f) : 1.0f;
    for (int j = 0; j < slices; ++j) {
      // Odd rows are turned by half a slice, so the facets interlock instead of lining up in
      // columns.
      float theta = 2.0f * kPi * (static_cast<float>(j) + 0.5f * static_cast<float>(i % 2)) /
                    static_cast<float>(slices);
      float k = i == 0 || i == stacks ? pole : dice ? 1.0f + jitter * (dice->next() * 2.0f - 1.0f) : 1.0f;
      // The poles are set outright because sin of a rounded pi is not quite zero. Their corners
      // then coincide exactly, and tri can reject the empty half of each quad there.
      bool at_pole = i == 0 || i == stacks;
      glm::vec3 dir = at_pole ? glm::vec3{0.0f, i == 0 ? 1.0f : -1.0f, 0.0f}
                              : glm::vec3{std::sin(phi) * std::cos(theta), std::cos(phi),
                                          std::sin(phi) * std::sin(theta)};
      corners.push_back(centre + dir * radii * k);
    }
  }
  auto at = [&](int i, int j) { return corners[static_cast<std::size_t>(i * slices + (j % slices))]; };
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      glm::vec3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
      tri(a, b, c, (a + b + c) / 3.0f - centre);
      tri(a, c, d, (a + c + d) / 3.0f - centre);
    }
  }
}

void MeshWriter::ring(glm::vec3 base, float inner, float outer, float height, int segments) {
  for (int i = 0; i < segments; ++i) {
    float t0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    float t1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
    glm::vec3 d0{std::cos(t0), 0.0f, std::sin(t0)}, d1{std::cos(t1), 0.0f, std::sin(t1)};
    glm::vec3 up{0.0f, height, 0.0f};
    glm::vec3 o0 = base + d0 * outer, o1 = base + d1 * outer, i0 = base + d0 * inner, i1 = base + d1 * inner;
    // The sum of the two directions points through the middle of the segment, so it serves as
    // outward for the outer wall and, negated, for the inner one.
    quad(o0, o1, o1 + up, o0 + up, d0 + d1);
    quad(i0, i1, i1 + up, i0 + up, -(d0 + d1));
    quad(o0 + up, o1 + up, i1 + up, i0 + up, {0.0f, 1.0f, 0.0f});
  }
}

}  // namespace hl::model_parts
