// The procedural models, checked as the renderer and a player see them: sound triangles facing
// out, inside the unit box, within their triangle budgets, the same for the same variant, no two
// coloured faces fighting for the same pixels, and vehicles with steered front wheels, lights
// where they belong and garage trucks that do not look alike.
#include "models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model_size.h"

namespace hl {
namespace {

// Triangles a kind may cost, wheels included: the driving view draws hundreds of them on a
// software renderer.
int budget(ModelKind kind) {
  switch (kind) {
    case ModelKind::box_truck:
    case ModelKind::tipper:
    case ModelKind::tanker:
    case ModelKind::road_train:
    case ModelKind::bus:
      return 1500;
    case ModelKind::car:
    case ModelKind::van:
      return 600;
    case ModelKind::building:
    case ModelKind::house:
    case ModelKind::warehouse:
    case ModelKind::water:
    case ModelKind::marker_ring:
      return 300;
    case ModelKind::tree:
    case ModelKind::pine:
    case ModelKind::bush:
    case ModelKind::rock:
      return 150;
    default:
      return 100;
  }
}

std::vector<ModelKind> all_kinds() {
  std::vector<ModelKind> kinds;
  for (const auto& entry : enum_names(ModelKind{}).names) kinds.push_back(entry.value);
  return kinds;
}

bool is_garage_vehicle(ModelKind kind) {
  return kind == ModelKind::box_truck || kind == ModelKind::tipper || kind == ModelKind::tanker ||
         kind == ModelKind::road_train;
}
bool is_vehicle(ModelKind kind) {
  return is_garage_vehicle(kind) || kind == ModelKind::car || kind == ModelKind::van ||
         kind == ModelKind::bus;
}

const glm::vec4 kPaint{0.8f, 0.3f, 0.2f, 1.0f};

// Enough variants to see every look a kind takes: buildings cycle through roofs, windows and
// floors; and variants as scenes may write them, small, negative and large.
std::vector<int> looks(ModelKind kind) {
  bool many = kind == ModelKind::building || kind == ModelKind::house || kind == ModelKind::warehouse;
  std::vector<int> variants(many ? 45 : 3);
  for (std::size_t i = 0; i < variants.size(); ++i) variants[i] = static_cast<int>(i);
  variants.insert(variants.end(), {-7, 1000003});
  return variants;
}

std::string name(ModelKind kind, int variant) {
  return std::string(enum_name(kind)) + " variant " + std::to_string(variant);
}

struct Tri {
  glm::vec3 a, b, c;
  const ModelVertex* v[3];
  glm::vec3 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
  glm::vec3 normal() const { return glm::normalize(glm::cross(b - a, c - a)); }
};

std::vector<Tri> triangles(const ModelMesh& mesh) {
  std::vector<Tri> out;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const ModelVertex* v[3] = {&mesh.vertices[mesh.indices[i]], &mesh.vertices[mesh.indices[i + 1]],
                               &mesh.vertices[mesh.indices[i + 2]]};
    out.push_back({v[0]->position, v[1]->position, v[2]->position, {v[0], v[1], v[2]}});
  }
  return out;
}

// Every index in range, every triangle with an area, every normal of unit length and on the side
// the winding (clockwise seen from outside, left-handed) says is outside; colours in range.
void expect_sound(const ModelMesh& mesh, const std::string& what) {
  ASSERT_FALSE(mesh.indices.empty()) << what;
  ASSERT_EQ(mesh.indices.size() % 3, 0u) << what;
  for (unsigned index : mesh.indices) ASSERT_LT(index, mesh.vertices.size()) << what;
  int bad_area = 0, bad_normal = 0, bad_winding = 0, bad_colour = 0;
  for (const Tri& t : triangles(mesh)) {
    glm::vec3 cross = glm::cross(t.b - t.a, t.c - t.a);
    if (!(glm::length(cross) > 1e-10f)) {
      ++bad_area;
      continue;
    }
    for (const ModelVertex* v : t.v) {
      if (std::abs(glm::length(v->normal) - 1.0f) > 1e-3f) ++bad_normal;
      if (glm::dot(v->normal, glm::normalize(cross)) < 0.3f) ++bad_winding;
      bool colour_ok = glm::all(glm::greaterThanEqual(v->colour, glm::vec4(0.0f))) &&
                       glm::all(glm::lessThanEqual(v->colour, glm::vec4(1.0f))) && v->colour.a > 0.0f &&
                       v->glow >= 0.0f && v->glow <= 1.0f;
      if (!colour_ok) ++bad_colour;
    }
  }
  EXPECT_EQ(bad_area, 0) << what << ": triangles without area";
  EXPECT_EQ(bad_normal, 0) << what << ": normals not of unit length";
  EXPECT_EQ(bad_winding, 0) << what << ": normals against the winding";
  EXPECT_EQ(bad_colour, 0) << what << ": colours or glow out of range";
}

bool inside(glm::vec3 p, glm::vec3 lo, glm::vec3 hi) {
  constexpr float kSlack = 1e-4f;
  return glm::all(glm::greaterThanEqual(p, lo - kSlack)) && glm::all(glm::lessThanEqual(p, hi + kSlack));
}
const glm::vec3 kUnitLo{-0.5f, 0.0f, -0.5f}, kUnitHi{0.5f, 1.0f, 0.5f};

int triangle_cost(const BuiltModel& m) {
  return static_cast<int>(m.body.indices.size() / 3 + m.wheels.size() * (m.wheel.indices.size() / 3));
}

TEST(Models, EveryKindIsSoundInsideItsBoxAndWithinBudget) {
  for (ModelKind kind : all_kinds()) {
    for (int variant : looks(kind)) {
      const std::string what = name(kind, variant);
      // A paint out of range and see-through is taken as the nearest opaque colour.
      BuiltModel m = build_model(kind, variant == 1 ? glm::vec4{1.6f, -0.4f, 0.5f, 0.2f} : kPaint, variant);
      expect_sound(m.body, what);
      auto see_through = [](const BuiltModel& model) {
        return std::count_if(model.body.vertices.begin(), model.body.vertices.end(),
                             [](const ModelVertex& v) { return v.colour.a < 1.0f; });
      };
      if (variant == 1) {
        EXPECT_EQ(see_through(m), see_through(build_model(kind, kPaint, 1))) << what;
      }
      for (const ModelVertex& v : m.body.vertices)
        ASSERT_TRUE(inside(v.position, kUnitLo, kUnitHi)) << what << ": vertex outside the unit box";
      const glm::vec3 size = model_design_size(kind, variant);
      for (const WheelPlace& w : m.wheels) {
        // Round in metres at the design size: its reach along z is its radius of the height.
        glm::vec3 half{w.width * 0.5f, w.radius, w.radius * size.y / size.z};
        EXPECT_TRUE(inside(w.centre - half, kUnitLo, kUnitHi) && inside(w.centre + half, kUnitLo, kUnitHi))
            << what << ": wheel outside the unit box";
      }
      for (const LightPlace& l : m.lights)
        EXPECT_TRUE(inside(l.centre - l.half, kUnitLo, kUnitHi) &&
                    inside(l.centre + l.half, kUnitLo, kUnitHi))
            << what << ": light outside the unit box";
      EXPECT_LE(triangle_cost(m), budget(kind)) << what;
      if (!m.wheels.empty()) {
        expect_sound(m.wheel, what + " wheel");
        for (const ModelVertex& v : m.wheel.vertices)
          ASSERT_TRUE(inside(v.position, {-0.5f, -1.0f, -1.0f}, {0.5f, 1.0f, 1.0f}))
              << what << ": wheel mesh";
      }
    }
  }
}

struct Hit {
  float t;
  glm::vec3 normal;
  const ModelVertex* vertex;
};

// The nearest triangle along a ray (Moller-Trumbore), either side; on a tie the one facing the
// ray, as a depth test would show whichever drew first.
std::optional<Hit> first_hit(const std::vector<Tri>& tris, glm::vec3 origin, glm::vec3 dir) {
  std::optional<Hit> best;
  for (const Tri& t : tris) {
    // Along an axis the ray does not move, it misses what does not span its place.
    bool apart = false;
    for (int k = 0; k < 3; ++k) apart |= dir[k] == 0.0f && (origin[k] < t.lo[k] || origin[k] > t.hi[k]);
    if (apart) continue;
    glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = glm::cross(dir, e2);
    float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-12f) continue;
    glm::vec3 s = origin - t.a;
    float u = glm::dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) continue;
    glm::vec3 q = glm::cross(s, e1);
    float v = glm::dot(dir, q) / det;
    if (v < 0.0f || u + v > 1.0f) continue;
    float dist = glm::dot(e2, q) / det;
    if (dist <= 0.0f) continue;
    glm::vec3 n = t.normal();
    bool closer = !best || dist < best->t - 1e-6f ||
                  (dist < best->t + 1e-6f && glm::dot(n, dir) < 0.0f && glm::dot(best->normal, dir) >= 0.0f);
    if (closer) best = Hit{dist, n, t.v[0]};
  }
  return best;
}

// Rays from above and from the four sides, on a grid offset so that none runs along an edge:
// whatever a ray meets first must face it, or a player would see the inside of a part.
int faces_seen_from_behind(const ModelMesh& mesh, glm::vec3 lo, glm::vec3 hi) {
  std::vector<Tri> tris = triangles(mesh);
  constexpr int kGrid = 14;
  int behind = 0;
  const std::array<glm::vec3, 5> dirs{glm::vec3{0, -1, 0}, glm::vec3{1, 0, 0}, glm::vec3{-1, 0, 0},
                                      glm::vec3{0, 0, 1}, glm::vec3{0, 0, -1}};
  for (glm::vec3 dir : dirs) {
    int axis = dir.y != 0.0f ? 1 : dir.x != 0.0f ? 0 : 2;
    int u_axis = axis == 0 ? 2 : 0, v_axis = axis == 1 ? 2 : 1;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        glm::vec3 o;
        o[axis] = dir[axis] > 0.0f ? lo[axis] - 1.0f : hi[axis] + 1.0f;
        o[u_axis] = lo[u_axis] + (hi[u_axis] - lo[u_axis]) * (static_cast<float>(i) + 0.5173f) / kGrid;
        o[v_axis] = lo[v_axis] + (hi[v_axis] - lo[v_axis]) * (static_cast<float>(j) + 0.4391f) / kGrid;
        auto hit = first_hit(tris, o, dir);
        if (hit && glm::dot(hit->normal, dir) > 0.0f) ++behind;
      }
    }
  }
  return behind;
}

TEST(Models, WhatIsSeenFromOutsideFacesOutwards) {
  for (ModelKind kind : all_kinds()) {
    for (int variant : looks(kind)) {
      BuiltModel m = build_model(kind, kPaint, variant);
      EXPECT_EQ(faces_seen_from_behind(m.body, kUnitLo, kUnitHi), 0) << name(kind, variant);
      if (variant == 0 && !m.wheels.empty()) {
        EXPECT_EQ(faces_seen_from_behind(m.wheel, {-0.5f, -1.0f, -1.0f}, {0.5f, 1.0f, 1.0f}), 0)
            << name(kind, variant) << " wheel";
      }
    }
  }
}

// Whether two triangles in one plane share some area: no line in the plane along one of their
// edges parts them (by more than a hair).
bool overlap_in_plane(const Tri& a, const Tri& b, glm::vec3 normal) {
  const std::array<glm::vec3, 3> pa{a.a, a.b, a.c}, pb{b.a, b.b, b.c};
  for (const auto* t : {&pa, &pb}) {
    for (int e = 0; e < 3; ++e) {
      glm::vec3 axis = glm::normalize(glm::cross(normal, (*t)[(e + 1) % 3] - (*t)[e]));
      float lo_a = 1e9f, hi_a = -1e9f, lo_b = 1e9f, hi_b = -1e9f;
      for (int k = 0; k < 3; ++k) {
        lo_a = std::min(lo_a, glm::dot(pa[k], axis)), hi_a = std::max(hi_a, glm::dot(pa[k], axis));
        lo_b = std::min(lo_b, glm::dot(pb[k], axis)), hi_b = std::max(hi_b, glm::dot(pb[k], axis));
      }
      if (hi_a < lo_b + 1e-5f || hi_b < lo_a + 1e-5f) return false;
    }
  }
  return true;
}

// Two faces of different colour in one plane, facing one way and overlapping: the depth test
// would show one or the other pixel by pixel.
int fighting_faces(const ModelMesh& mesh, glm::vec3* where = nullptr) {
  std::vector<Tri> tris = triangles(mesh);
  int fights = 0;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const Tri& a = tris[i];
    glm::vec3 na = a.normal();
    for (std::size_t j = i + 1; j < tris.size(); ++j) {
      const Tri& b = tris[j];
      if (a.v[0]->colour == b.v[0]->colour && a.v[0]->glow == b.v[0]->glow) continue;
      if (glm::dot(na, b.normal()) < 0.999f) continue;
      if (std::abs(glm::dot(b.a - a.a, na)) > 1e-5f) continue;
      if (glm::any(glm::lessThan(a.hi, b.lo)) || glm::any(glm::lessThan(b.hi, a.lo))) continue;
      if (!overlap_in_plane(a, b, na)) continue;
      if (fights++ == 0 && where) *where = (a.a + a.b + a.c) / 3.0f;
    }
  }
  return fights;
}

TEST(Models, NoTwoColouredFacesShareAPlaneWhereTheyOverlap) {
  for (ModelKind kind : all_kinds()) {
    for (int variant : looks(kind)) {
      BuiltModel m = build_model(kind, kPaint, variant);
      glm::vec3 where{0.0f};
      EXPECT_EQ(fighting_faces(m.body, &where), 0)
          << name(kind, variant) << ", the first near " << where.x << " " << where.y << " " << where.z;
    }
  }
}

bool same(const ModelMesh& a, const ModelMesh& b) {
  if (a.indices != b.indices || a.vertices.size() != b.vertices.size()) return false;
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const ModelVertex &p = a.vertices[i], &q = b.vertices[i];
    if (p.position != q.position || p.normal != q.normal || p.colour != q.colour || p.glow != q.glow)
      return false;
  }
  return true;
}

TEST(Models, AVariantIsAlwaysBuiltTheSameAndVariantsVaryWhereTheyShould) {
  for (ModelKind kind : all_kinds()) {
    for (int variant : looks(kind)) {
      EXPECT_TRUE(same(build_model(kind, kPaint, variant).body, build_model(kind, kPaint, variant).body))
          << name(kind, variant);
    }
  }
  // Kinds whose variant shapes them: among eight variants, at least four different looks.
  for (ModelKind kind : {ModelKind::car, ModelKind::tree, ModelKind::pine, ModelKind::bush, ModelKind::rock,
                         ModelKind::building, ModelKind::house, ModelKind::warehouse, ModelKind::water}) {
    std::vector<ModelMesh> looks;
    for (int variant = 0; variant < 8; ++variant) {
      ModelMesh mesh = build_model(kind, kPaint, variant).body;
      if (std::none_of(looks.begin(), looks.end(), [&](const ModelMesh& m) { return same(m, mesh); }))
        looks.push_back(mesh);
    }
    EXPECT_GE(looks.size(), 4u) << enum_name(kind);
  }
}

// The glass on a building's front above its ground floor, one rectangle a window column (a grid)
// or a floor (bands), in metres of a building built at `size`.
std::vector<std::pair<glm::vec2, glm::vec2>> front_glass(glm::vec3 size, int variant) {
  const ModelMesh body = build_model(ModelKind::building, kPaint, variant, size).body;
  const float plane = size.z * 0.5f - 0.15f + 0.04f;  // the wall, then one layer out
  std::vector<std::pair<glm::vec2, glm::vec2>> out;
  for (std::size_t t = 0; t + 2 < body.indices.size(); t += 3) {
    glm::vec2 lo(1e9f), hi(-1e9f);
    bool on_plane = true;
    for (std::size_t k = 0; k < 3; ++k) {
      const ModelVertex& v = body.vertices[body.indices[t + k]];
      const glm::vec3 m = v.position * size;
      on_plane = on_plane && v.normal.z > 0.99f && std::abs(m.z - plane) < 0.005f;
      lo = glm::min(lo, glm::vec2(m));
      hi = glm::max(hi, glm::vec2(m));
    }
    // A rectangle's two triangles have its corners: one entry a rectangle.
    const auto near = [&](const auto& r) {
      return glm::all(glm::lessThan(glm::abs(r.first - lo) + glm::abs(r.second - hi), glm::vec2(0.01f)));
    };
    if (on_plane && lo.y > 4.0f && std::none_of(out.begin(), out.end(), near)) out.emplace_back(lo, hi);
  }
  return out;
}

TEST(Models, ABuildingsWindowsAndFloorsFollowItsSize) {
  // Variant 0 has a grid of windows, variant 3 bands of them, a floor each.
  for (glm::vec3 size :
       {glm::vec3{12, 15, 12}, glm::vec3{34, 12, 34}, glm::vec3{34, 60, 34}, glm::vec3{60, 40, 20}}) {
    const std::string what = "at " + std::to_string(size.x) + " x " + std::to_string(size.y);
    const auto columns = front_glass(size, 0), bands = front_glass(size, 3);
    EXPECT_GE(static_cast<float>(columns.size()), size.x / 4.5f) << what;
    for (const auto& [lo, hi] : columns) EXPECT_LE(hi.x - lo.x, 2.5f) << what;
    EXPECT_GE(static_cast<float>(bands.size()), size.y / 4.5f - 1.0f) << what;
    for (const auto& [lo, hi] : bands) EXPECT_LE(hi.y - lo.y, 2.5f) << what;
  }
  // Other kinds, and sizes that are none, build at the kind's design size.
  EXPECT_TRUE(same(build_model(ModelKind::building, kPaint, 0, {0, 10, 10}).body,
                   build_model(ModelKind::building, kPaint, 0).body));
  EXPECT_TRUE(same(build_model(ModelKind::house, kPaint, 0, {34, 20, 34}).body,
                   build_model(ModelKind::house, kPaint, 0).body));
  EXPECT_FALSE(build_model(ModelKind::building, kPaint, 0, glm::vec3(1e30f)).body.indices.empty());
}

TEST(Models, VehiclesStandOnSteeredFrontWheelsWithLightsFrontAndBack) {
  for (ModelKind kind : all_kinds()) {
    BuiltModel m = build_model(kind, kPaint, 0);
    if (!is_vehicle(kind)) {
      EXPECT_TRUE(m.wheels.empty() && m.lights.empty()) << enum_name(kind);
      continue;
    }
    const std::string what(enum_name(kind));
    ASSERT_GE(m.wheels.size(), 4u) << what;
    float steered_z = 1.0f, fixed_z = -1.0f;
    int left = 0, right = 0;
    for (const WheelPlace& w : m.wheels) {
      EXPECT_NEAR(w.centre.y, w.radius, 1e-4f) << what << ": a wheel off the ground";
      if (w.steered)
        steered_z = std::min(steered_z, w.centre.z);
      else
        fixed_z = std::max(fixed_z, w.centre.z);
      (w.centre.x < 0.0f ? left : right) += 1;
    }
    EXPECT_EQ(left, right) << what;
    EXPECT_LT(steered_z, 1.0f) << what << ": no steered wheel";
    EXPECT_GT(steered_z, fixed_z) << what << ": a steered wheel behind a fixed one";
    EXPECT_GT(m.roll_height, 0.1f) << what;
    EXPECT_LT(m.roll_height, 0.6f) << what;
    auto count = [&](LightRole role, bool front) {
      return std::count_if(m.lights.begin(), m.lights.end(), [&](const LightPlace& l) {
        return l.role == role && (front ? l.centre.z > 0.4f : l.centre.z < -0.4f);
      });
    };
    EXPECT_GE(count(LightRole::head, true), 2) << what;
    for (LightRole role : {LightRole::tail, LightRole::brake, LightRole::reverse})
      EXPECT_GE(count(role, false), 1 + (role != LightRole::reverse)) << what << " rear light " << int(role);
    // Each light stands out of the body where it looks, ahead or behind: not buried in it.
    std::vector<Tri> body = triangles(m.body);
    for (const LightPlace& l : m.lights) {
      glm::vec3 dir{0.0f, 0.0f, l.centre.z > 0.0f ? -1.0f : 1.0f};
      auto hit = first_hit(body, l.centre - dir * 2.0f, dir);
      EXPECT_TRUE(!hit || hit->t > 2.0f - l.half.z + 1e-4f)
          << what << ": a light under the body at z " << l.centre.z;
    }
  }
}

// The wheel's rim is not the same all round, so that it is seen to turn.
TEST(Models, TheWheelShowsSpokesThatTurn) {
  BuiltModel m = build_model(ModelKind::box_truck, kPaint, 0);
  std::vector<Tri> tris = triangles(m.wheel);
  int changes = 0;
  std::optional<glm::vec4> previous;
  for (int i = 0; i < 36; ++i) {
    float angle = 6.2831853f * (static_cast<float>(i) + 0.5f) / 36.0f;
    auto hit = first_hit(tris, {2.0f, 0.4f * std::sin(angle), 0.4f * std::cos(angle)}, {-1, 0, 0});
    ASSERT_TRUE(hit);
    if (previous && *previous != hit->vertex->colour) ++changes;
    previous = hit->vertex->colour;
  }
  EXPECT_GE(changes, 6);
}

// The garage's four vehicles, seen from the side and from behind, differ in a good share of the
// picture: a player tells them apart at a glance.
std::vector<bool> silhouette(const ModelMesh& mesh, glm::vec3 dir) {
  std::vector<Tri> tris = triangles(mesh);
  constexpr int kGrid = 40;
  std::vector<bool> cells;
  int axis = dir.x != 0.0f ? 0 : 2, across = axis == 0 ? 2 : 0;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      glm::vec3 o{0.0f};
      o[axis] = -2.0f * dir[axis];
      o[across] = -0.5f + (static_cast<float>(i) + 0.5f) / kGrid;
      o.y = (static_cast<float>(j) + 0.5f) / kGrid;
      cells.push_back(first_hit(tris, o, dir).has_value());
    }
  }
  return cells;
}

TEST(Models, TheGarageVehiclesLookDifferent) {
  const std::array<ModelKind, 4> garage{ModelKind::box_truck, ModelKind::tipper, ModelKind::tanker,
                                        ModelKind::road_train};
  for (ModelKind kind : garage) EXPECT_TRUE(is_garage_vehicle(kind));
  std::vector<std::vector<bool>> looks;
  for (ModelKind kind : garage) {
    ModelMesh body = build_model(kind, kPaint, 0).body;
    std::vector<bool> side = silhouette(body, {1, 0, 0}), back = silhouette(body, {0, 0, 1});
    side.insert(side.end(), back.begin(), back.end());
    looks.push_back(side);
  }
  for (std::size_t a = 0; a < looks.size(); ++a) {
    for (std::size_t b = a + 1; b < looks.size(); ++b) {
      int differ = 0;
      for (std::size_t i = 0; i < looks[a].size(); ++i) differ += looks[a][i] != looks[b][i];
      EXPECT_GT(differ, static_cast<int>(looks[a].size()) / 25)
          << enum_name(garage[a]) << " and " << enum_name(garage[b]) << " look alike";
    }
  }
}

// Targets and lamps shine: a good share of what they show glows.
TEST(Models, TargetsAndLampsGlow) {
  for (ModelKind kind : {ModelKind::marker_ring, ModelKind::arrow, ModelKind::beacon, ModelKind::lamp_post}) {
    for (int variant : {0, 1}) {
      float glowing = 0.0f, total = 0.0f;
      BuiltModel m = build_model(kind, kPaint, variant);
      for (const Tri& t : triangles(m.body)) {
        float area = glm::length(glm::cross(t.b - t.a, t.c - t.a));
        total += area;
        if (t.v[0]->glow >= 0.8f) glowing += area;
      }
      EXPECT_GT(glowing, total * (kind == ModelKind::lamp_post ? 0.001f : 0.5f)) << name(kind, variant);
    }
  }
}

}  // namespace
}  // namespace hl
