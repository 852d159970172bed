#include "scene_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gl_program.h"
#include "hl/engine.h"
#include "signature.h"

namespace hl {
namespace {

// Scene space is left-handed as the scene data is written: +X right, +Y up, +Z ahead. The view
// keeps it that way on screen, so a triangle that faces the viewer runs clockwise.
//
// Two variants: with FACES, for boxes, each face takes one colour, fog included, so the
// rasteriser has nothing to interpolate per pixel; without, colours blend across triangles, so
// that fog stays smooth over the ground's large pieces and light over a cylinder's round side.
const char* kVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in mat4 i_model;
layout(location = 6) in vec3 i_n0;
layout(location = 7) in vec3 i_n1;
layout(location = 8) in vec3 i_n2;
layout(location = 9) in vec4 i_colour;
#if MODEL
layout(location = 10) in vec4 a_colour;
layout(location = 11) in float a_glow;
#endif
uniform mat4 u_view_proj;
uniform vec3 u_eye;
uniform vec3 u_forward;
uniform vec3 u_sun;
uniform vec3 u_sun_colour;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform float u_ambient;
uniform float u_fog;
uniform vec3 u_haze;
#if FACES
flat out vec4 v_colour;
#else
out vec4 v_colour;
#endif
void main() {
  vec4 world = i_model * vec4(a_pos, 1.0);
  vec3 n = normalize(mat3(i_n0, i_n1, i_n2) * a_normal);
#if MODEL
  vec4 base = a_colour * i_colour;
#else
  vec4 base = i_colour;
#endif
  // Light is worked out per vertex, from the side that faces the eye.
  if (dot(n, u_eye - world.xyz) < 0.0) n = -n;
  float sun = max(dot(n, u_sun), 0.0);
  vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5) * u_ambient;
  vec3 lit = base.rgb * (ambient + u_sun_colour * sun * 0.75);
  // Fog by the depth along the view: at a box's face centre (the unit cube's lies half its
  // normal out), at the vertex otherwise.
#if FACES
  vec3 at = (i_model * vec4(a_normal * 0.5, 1.0)).xyz;
#else
  vec3 at = world.xyz;
#endif
  float d = dot(at - u_eye, u_forward) * u_fog;
  float haze = 1.0 - exp(-d * d);
#if MODEL
  // What glows (lights, markers) shines by itself and through more of the haze.
  lit = mix(lit, base.rgb, a_glow);
  haze *= 1.0 - 0.7 * a_glow;
#endif
  v_colour = vec4(mix(lit, u_haze, haze), base.a);
  gl_Position = u_view_proj * world;
}
)";

// The software renderer spends most of a frame here: nothing is left to do per pixel.
const char* kFragment = R"(
#if FACES
flat in vec4 v_colour;
#else
in vec4 v_colour;
#endif
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// The sky: directions from the eye, drawn at the far end of the depth range where nothing else
// was drawn. Its colour runs from the horizon's haze up to the zenith, brighter towards the sun,
// worked out per vertex of a dome fine enough for the gradient. The sun's disc is a fan of
// directions around the sun's (`u_disc`), its centre the sun's colour.
const char* kSkyVertex = R"(
layout(location = 0) in vec4 a_dir;
uniform mat4 u_rotation;
uniform vec3 u_zenith;
uniform vec3 u_haze;
uniform vec3 u_sun;
uniform vec3 u_sun_colour;
uniform float u_disc;
out vec3 v_colour;
void main() {
  vec3 across = normalize(cross(u_sun, abs(u_sun.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  vec3 up = cross(across, u_sun);
  vec3 d = normalize(mix(a_dir.xyz, u_sun + across * a_dir.x + up * a_dir.y, u_disc));
  vec3 sky = mix(u_haze, u_zenith, sqrt(max(d.y, 0.0)));
  sky += u_sun_colour * (0.3 * pow(max(dot(d, u_sun), 0.0), 8.0));
  v_colour = mix(sky, u_sun_colour * 1.2, a_dir.w * u_disc);
  gl_Position = (u_rotation * vec4(d, 0.0)).xyww;
}
)";
const char* kSkyFragment = R"(
in vec3 v_colour;
out vec4 o_colour;
void main() { o_colour = vec4(v_colour, 1.0); }
)";

// Shadows and the darkening at buildings' feet: see-through shapes on the ground, fading with the
// haze as what casts them does.
const char* kShadowVertex = R"(
layout(location = 0) in vec4 a_pos;
uniform mat4 u_view_proj;
uniform vec3 u_eye;
uniform vec3 u_forward;
uniform float u_fog;
uniform float u_strength;
out float v_opacity;
void main() {
  float d = dot(a_pos.xyz - u_eye, u_forward) * u_fog;
  v_opacity = a_pos.w * u_strength * exp(-d * d);
  gl_Position = u_view_proj * vec4(a_pos.xyz, 1.0);
}
)";
const char* kShadowFragment = R"(
in float v_opacity;
out vec4 o_colour;
void main() { o_colour = vec4(0.04, 0.06, 0.14, v_opacity); }
)";

// The unit cube's faces: +x, -x, +y, -y, +z, -z, so that face f lies across axis f / 2.
constexpr glm::vec3 kFaceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A face's normal and two axes across it, so that (u, w) turns clockwise seen from outside.
glm::mat3 face_basis(glm::vec3 n) {
  glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  return {n, u, glm::cross(n, u)};
}

// Boxes are drawn a face at a time, so that the faces turned away or hidden behind nearer boxes
// are skipped: each face is the +z face turned into its place.
std::array<glm::mat4, 6> face_turns() {
  std::array<glm::mat4, 6> turns;
  const glm::mat3 front = face_basis(kFaceNormals[4]);
  for (std::size_t f = 0; f < 6; ++f)
    turns[f] = glm::mat4(face_basis(kFaceNormals[f]) * glm::transpose(front));
  return turns;
}

// Vertices: position and normal, six floats each. One face of the unit cube, the +z one.
void face_mesh(std::vector<float>& v, std::vector<unsigned>& i) {
  const glm::mat3 b = face_basis(kFaceNormals[4]);
  for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    glm::vec3 p = b[0] * 0.5f + b[1] * (0.5f * static_cast<float>(x)) + b[2] * (0.5f * static_cast<float>(y));
    v.insert(v.end(), {p.x, p.y, p.z, b[0].x, b[0].y, b[0].z});
  }
  i.insert(i.end(), {0, 1, 2, 0, 2, 3});
}

void cylinder_mesh(std::vector<float>& v, std::vector<unsigned>& i, int segments) {
  auto ring = [&](float y, bool side, glm::vec3 cap_normal) {
    auto base = static_cast<unsigned>(v.size() / 6);
    for (int s = 0; s <= segments; ++s) {
      float a = 2.0f * 3.14159265f * static_cast<float>(s) / static_cast<float>(segments);
      glm::vec3 p(0.5f * std::cos(a), y, 0.5f * std::sin(a));
      glm::vec3 n = side ? glm::vec3(std::cos(a), 0, std::sin(a)) : cap_normal;
      v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    return base;
  };
  unsigned lo = ring(-0.5f, true, {}), hi = ring(0.5f, true, {});
  for (unsigned s = 0; s < static_cast<unsigned>(segments); ++s)
    i.insert(i.end(), {lo + s, hi + s, hi + s + 1, lo + s, hi + s + 1, lo + s + 1});
  for (float y : {0.5f, -0.5f}) {
    glm::vec3 n(0, y > 0 ? 1.0f : -1.0f, 0);
    auto centre = static_cast<unsigned>(v.size() / 6);
    v.insert(v.end(), {0, y, 0, n.x, n.y, n.z});
    unsigned rim = ring(y, false, n);
    for (unsigned s = 0; s < static_cast<unsigned>(segments); ++s) {
      if (y > 0)
        i.insert(i.end(), {centre, rim + s + 1, rim + s});
      else
        i.insert(i.end(), {centre, rim + s, rim + s + 1});
    }
  }
}

// A plane is one square; large planes are drawn in pieces of it (`gather`).
void plane_mesh(std::vector<float>& v, std::vector<unsigned>& i) {
  for (auto [x, z] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}})
    v.insert(v.end(), {x, 0.0f, z, 0.0f, 1.0f, 0.0f});
  i.insert(i.end(), {0, 2, 3, 0, 3, 1});
}

// Planes are cut into pieces of about this many metres a side, at most this many along a side.
constexpr float kPlanePiece = 160.0f;
constexpr int kMaxPlanePieces = 16;
// The nearest boxes of a view, up to this many, are drawn into the occlusion buffer.
constexpr std::size_t kOccluders = 64;
// Pixels a side of the occlusion buffer's cells, and its cells a side of a block of the sky.
constexpr int kOcclusionCell = 8;
constexpr int kSkyBlock = 4;
// Blocks of the sky next to each other along a row are drawn as one, up to this many.
constexpr int kSkyRun = 4;

// The corners of a part's unit shape: a cube, or a plane's square, halfway up the cube.
int corners_of(ShapeKind kind, const glm::mat4& model, glm::vec3* out) {
  const auto cube = box_corners(model);
  if (kind != ShapeKind::plane) {
    std::copy(cube.begin(), cube.end(), out);
    return 8;
  }
  int n = 0;
  for (std::size_t i : {0u, 1u, 4u, 5u}) out[n++] = 0.5f * (cube[i] + cube[i | 2u]);
  return n;
}

// Vehicles: their wheels roll and steer, their lights follow the driving, their body leans.
bool is_vehicle(ModelKind k) { return k <= ModelKind::bus; }
// What glows or lies flat casts no shadow.
bool casts_shadow(ModelKind k) {
  return k != ModelKind::water && k != ModelKind::marker_ring && k != ModelKind::arrow &&
         k != ModelKind::beacon;
}
// Buildings stand on the ground and darken the ground at their feet.
bool is_building(ModelKind k) {
  return k == ModelKind::building || k == ModelKind::house || k == ModelKind::warehouse;
}
// The part of a building's box its walls fill, as shares of its width and depth and of its height
// (below the roof), so that it hides what lies behind: the walls stand a little inside the box.
glm::vec3 solid_share(ModelKind k) {
  if (k == ModelKind::house) return {0.78f, 0.55f, 0.78f};
  if (k == ModelKind::warehouse) return {0.94f, 0.68f, 0.94f};
  return {0.93f, 0.8f, 0.93f};
}

// How far a body leans, in radians per m/s^2 of sideways acceleration, and at the most.
constexpr float kRollPerAcceleration = 0.012f;
constexpr float kMostRoll = 0.06f;

// Light colours by role, off and on; headlights and tail lights are always dimly on.
glm::vec4 light_colour(LightRole role, bool braking, bool reversing) {
  switch (role) {
    case LightRole::head:
      return {0.85f, 0.82f, 0.7f, 1.0f};
    case LightRole::tail:
      return {0.55f, 0.05f, 0.04f, 1.0f};
    case LightRole::brake:
      return braking ? glm::vec4(1.0f, 0.12f, 0.08f, 1.0f) : glm::vec4(0.4f, 0.04f, 0.03f, 1.0f);
    case LightRole::reverse:
      return reversing ? glm::vec4(1.0f, 1.0f, 0.95f, 1.0f) : glm::vec4(0.32f, 0.32f, 0.32f, 1.0f);
    case LightRole::indicator:
      break;
  }
  return {0.5f, 0.3f, 0.05f, 1.0f};
}

// Model vertices for OpenGL: position, normal, colour and glow, eleven floats each.
constexpr int kModelFloats = 11;
void model_floats(const ModelMesh& mesh, std::vector<float>& v) {
  v.clear();
  v.reserve(mesh.vertices.size() * kModelFloats);
  for (const ModelVertex& m : mesh.vertices)
    v.insert(v.end(), {m.position.x, m.position.y, m.position.z, m.normal.x, m.normal.y, m.normal.z,
                       m.colour.r, m.colour.g, m.colour.b, m.colour.a, m.glow});
}

// A unit cube that shines white by itself, for lights coloured per instance.
void light_face(std::vector<float>& v, std::vector<unsigned>& i) {
  std::vector<float> face;
  face_mesh(face, i);
  for (std::size_t c = 0; c < face.size(); c += 6) {
    v.insert(v.end(), face.begin() + static_cast<std::ptrdiff_t>(c),
             face.begin() + static_cast<std::ptrdiff_t>(c + 6));
    v.insert(v.end(), {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  }
}

// The sun's disc: a fan of offsets across the sun's direction (its centre full sun, its rim the
// sky's colour). The sky itself is made each frame (`SceneRenderer::add_sky`).
constexpr float kSunRadius = 0.035f;  // of a unit direction
void sun_disc_mesh(std::vector<float>& v, std::vector<unsigned>& i) {
  const auto centre = static_cast<unsigned>(v.size() / 4);
  v.insert(v.end(), {0.0f, 0.0f, 0.0f, 1.0f});
  constexpr int kRim = 20;
  for (int ring = 0; ring < 2; ++ring)
    for (int a = 0; a < kRim; ++a) {
      const float t = 2.0f * 3.14159265f * static_cast<float>(a) / kRim;
      const float r = ring == 0 ? kSunRadius : kSunRadius * 4.0f;
      v.insert(v.end(), {r * std::cos(t), r * std::sin(t), 0.0f, ring == 0 ? 1.0f : 0.0f});
    }
  for (int a = 0; a < kRim; ++a) {
    const auto a0 = static_cast<unsigned>(a), a1 = static_cast<unsigned>((a + 1) % kRim);
    const unsigned in = centre + 1, out = centre + 1 + kRim;
    i.insert(i.end(), {centre, in + a0, in + a1, in + a0, out + a0, out + a1, in + a0, out + a1, in + a1});
  }
}

// The convex hull of points on the ground (x, z), counter-clockwise seen from above.
int ground_hull(std::array<glm::vec2, 8> p, std::array<glm::vec2, 16>& hull) {
  std::sort(p.begin(), p.end(),
            [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  int k = 0;
  for (int i = 0; i < 8; ++i) {
    while (k >= 2 && cross(hull[static_cast<std::size_t>(k - 2)], hull[static_cast<std::size_t>(k - 1)],
                           p[static_cast<std::size_t>(i)]) <= 0.0f)
      --k;
    hull[static_cast<std::size_t>(k++)] = p[static_cast<std::size_t>(i)];
  }
  for (int i = 6, lower = k + 1; i >= 0; --i) {
    while (k >= lower && cross(hull[static_cast<std::size_t>(k - 2)], hull[static_cast<std::size_t>(k - 1)],
                               p[static_cast<std::size_t>(i)]) <= 0.0f)
      --k;
    hull[static_cast<std::size_t>(k++)] = p[static_cast<std::size_t>(i)];
  }
  return k - 1;
}

}  // namespace

SceneRenderer::~SceneRenderer() {
  auto drop = [](Mesh& m) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    glDeleteBuffers(1, &m.instances);
    glDeleteVertexArrays(1, &m.vao);
  };
  for (auto& m : meshes_) drop(m);
  for (auto& [key, m] : models_) {
    drop(m->body);
    drop(m->wheel);
  }
  drop(light_mesh_);
  drop(sky_mesh_);
  drop(sun_mesh_);
  for (auto& p : programs_)
    if (p.id) glDeleteProgram(p.id);
}

// `floats` a vertex: 6 (position, normal), 11 (a model's: and colour, glow) or 4 (the sky's
// directions and the shadows' positions with their opacity: no instances).
SceneRenderer::Mesh SceneRenderer::build_mesh(const std::vector<float>& vertices,
                                              const std::vector<unsigned>& indices, int floats) {
  Mesh m;
  m.index_count = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               vertices.empty() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  const auto vertex = static_cast<GLsizei>(floats * sizeof(float));
  auto floats_at = [](int n) { return reinterpret_cast<void*>(static_cast<std::size_t>(n) * sizeof(float)); };
  if (floats == 4) {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, vertex, nullptr);
  } else {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vertex, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vertex, floats_at(3));
  }
  if (floats == kModelFloats) {
    glEnableVertexAttribArray(10);
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, vertex, floats_at(6));
    glEnableVertexAttribArray(11);
    glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, vertex, floats_at(10));
  }
  glGenBuffers(1, &m.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)),
               indices.data(), GL_STATIC_DRAW);
  if (floats != 4) {
    glGenBuffers(1, &m.instances);
    glBindBuffer(GL_ARRAY_BUFFER, m.instances);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(2 + c);
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(offsetof(Instance, model) + c * sizeof(glm::vec4)));
      glVertexAttribDivisor(2 + c, 1);
    }
    const std::size_t normal_offsets[3] = {offsetof(Instance, normal0), offsetof(Instance, normal1),
                                           offsetof(Instance, normal2)};
    for (GLuint c = 0; c < 3; ++c) {
      glEnableVertexAttribArray(6 + c);
      glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(normal_offsets[c]));
      glVertexAttribDivisor(6 + c, 1);
    }
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Instance, colour)));
    glVertexAttribDivisor(9, 1);
  }
  glBindVertexArray(0);
  return m;
}

bool SceneRenderer::init(std::string& error) {
  static const char* const names[uniform_count] = {
      "u_view_proj", "u_eye", "u_forward", "u_sun",      "u_sun_colour", "u_sky",  "u_ground",
      "u_ambient",   "u_fog", "u_haze",    "u_rotation", "u_zenith",     "u_disc", "u_strength"};
  const std::string variants[] = {"#define FACES 0\n#define MODEL 0\n", "#define FACES 1\n#define MODEL 0\n",
                                  "#define FACES 0\n#define MODEL 1\n"};
  for (std::size_t n = 0; n < programs_.size(); ++n) {
    GpuProgram& p = programs_[n];
    if (n == kSky)
      p.id = link_program(kSkyVertex, kSkyFragment, error);
    else if (n == kShadow)
      p.id = link_program(kShadowVertex, kShadowFragment, error);
    else
      p.id = link_program((variants[n] + kVertex).c_str(), (variants[n] + kFragment).c_str(), error);
    if (!p.id) return false;
    for (std::size_t u = 0; u < uniform_count; ++u) p.at[u] = glGetUniformLocation(p.id, names[u]);
  }

  std::vector<float> v;
  std::vector<unsigned> i;
  face_mesh(v, i);
  meshes_[at(ShapeKind::box)] = build_mesh(v, i, 6);
  v.clear();
  i.clear();
  cylinder_mesh(v, i, 24);
  meshes_[at(ShapeKind::cylinder)] = build_mesh(v, i, 6);
  v.clear();
  i.clear();
  plane_mesh(v, i);
  meshes_[at(ShapeKind::plane)] = build_mesh(v, i, 6);
  v.clear();
  i.clear();
  light_face(v, i);
  light_mesh_ = build_mesh(v, i, kModelFloats);
  v.clear();
  i.clear();
  sun_disc_mesh(v, i);
  sun_mesh_ = build_mesh(v, i, 4);
  sky_mesh_ = build_mesh({}, {}, 4);
  shadow_mesh_ = build_mesh({}, {}, 4);
  return true;
}

SceneRenderer::ModelMeshes& SceneRenderer::meshes_of(const Model& m) {
  const glm::uvec4 c(glm::clamp(m.color, 0.0f, 1.0f) * 255.0f + 0.5f);
  const std::uint32_t paint = c.r | c.g << 8 | c.b << 16 | c.a << 24;
  // A kind laid out in its size is built per size in whole metres (a city has a few dozen).
  const glm::ivec3 metres =
      model_follows_size(m.kind) ? glm::ivec3(glm::round(glm::clamp(m.size, 0.0f, 400.0f))) : glm::ivec3(0);
  auto& slot = models_[{static_cast<int>(m.kind), m.variant, paint, metres.x, metres.y, metres.z}];
  if (slot) return *slot;
  slot = std::make_unique<ModelMeshes>();
  const BuiltModel built = build_model(m.kind, glm::vec4(c) / 255.0f, m.variant, glm::vec3(metres));
  std::vector<float> v;
  model_floats(built.body, v);
  slot->body = build_mesh(v, built.body.indices, kModelFloats);
  slot->body_triangles = static_cast<long long>(built.body.indices.size() / 3);
  model_floats(built.wheel, v);
  slot->wheel = build_mesh(v, built.wheel.indices, kModelFloats);
  slot->wheels = built.wheels;
  slot->lights = built.lights;
  slot->roll_height = built.roll_height;
  return *slot;
}

bool SceneRenderer::in_view(const glm::mat4& model, float grow) const {
  // A sphere around the unit shape.
  glm::vec3 centre(model[3]);
  float radius = grow + 0.87f * std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                          glm::length(glm::vec3(model[2]))});
  for (const auto& p : planes_)
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
  return true;
}

void SceneRenderer::add(ShapeKind kind, const Instance& instance, int shape, bool transparent) {
  (transparent ? transparent_ : opaque_)[at(kind)].push_back({instance, shape});
}

void SceneRenderer::cast_shadow(const glm::mat4& box, bool feet) {
  const glm::vec3 sun = glm::normalize(look.sun_direction);
  if (sun.y < 0.05f) return;
  const auto corners = box_corners(box);
  float base = corners[0].y, top = corners[0].y;
  for (const glm::vec3& c : corners) {
    base = std::min(base, c.y);
    top = std::max(top, c.y);
  }
  // Shadows reach as far as the height over the sun's elevation: only those that may be in view.
  const float reach = (top - base) * std::sqrt(1.0f - sun.y * sun.y) / sun.y;
  if (!in_view(box, reach)) return;
  // Fully in the haze, a shadow no longer shows.
  const float haze = glm::dot(glm::vec3(box[3]) - eye_, forward_) * look.fog_density;
  if (haze > 1.6f) return;
  casters_.push_back({box, feet});
}

void SceneRenderer::add_shadow(const glm::mat4& box, bool feet) {
  const glm::vec3 sun = glm::normalize(look.sun_direction);
  const auto corners = box_corners(box);
  float base = corners[0].y, top = corners[0].y;
  for (const glm::vec3& c : corners) {
    base = std::min(base, c.y);
    top = std::max(top, c.y);
  }
  const float y = base + 0.04f;
  std::array<glm::vec2, 8> ground;
  for (std::size_t i = 0; i < 8; ++i) {
    const glm::vec3 p = corners[i] - sun * ((corners[i].y - base) / sun.y);
    ground[i] = {p.x, p.z};
  }
  std::array<glm::vec2, 16> hull;
  const int n = ground_hull(ground, hull);
  if (n < 3) return;
  // A shadow that lies behind nearer buildings all over is left out, with the darkening at the
  // feet (within a metre and a half of the footprint, which the shadow's outline holds).
  std::array<glm::vec3, 12> outline;
  for (std::size_t i = 0; i < 8; ++i) outline[i] = {ground[i].x, y, ground[i].y};
  const glm::vec3 centre(box[3]);
  for (std::size_t i = 0; i < 4; ++i) {
    const glm::vec3 c = corners[std::array<std::size_t, 4>{0, 1, 4, 5}[i]];
    const glm::vec3 out = glm::vec3(c.x - centre.x, 0.0f, c.z - centre.z);
    outline[8 + i] = glm::vec3(c.x, y, c.z) + (glm::length(out) > 1e-3f ? glm::normalize(out) * 1.6f : out);
  }
  if (occlusion_.hidden({outline.data(), feet ? outline.size() : std::size_t{8}})) return;
  // The dark inside, then a soft edge around it: each corner pushed out along the mean of its
  // edges' outward normals.
  const float soft = 0.25f + 0.05f * (top - base);
  auto outward = [&](int i) {
    auto at_i = [&](int k) { return hull[static_cast<std::size_t>((k + n) % n)]; };
    auto normal = [](glm::vec2 a, glm::vec2 b) {
      glm::vec2 e = glm::normalize(b - a);
      return glm::vec2(e.y, -e.x);  // counter-clockwise seen from above: the right of an edge
    };
    const glm::vec2 n0 = normal(at_i(i - 1), at_i(i)), n1 = normal(at_i(i), at_i(i + 1));
    glm::vec2 m = n0 + n1;
    const float len = glm::length(m);
    if (len < 1e-4f) return n0 * soft;
    m /= len;
    return m * (soft / std::max(glm::dot(m, n0), 0.3f));
  };
  auto vertex = [&](glm::vec2 p, float opacity) { shadows_.push_back({{p.x, y, p.y}, opacity}); };
  // At low quality a building casts no shadow of its own (the darkening at its feet stays): on a
  // software renderer its long shadow over the street costs more than the rest of the ground.
  const bool cast = !feet || long_shadows;
  for (int i = 1; cast && i + 1 < n; ++i) {
    vertex(hull[0], 1.0f);
    vertex(hull[static_cast<std::size_t>(i)], 1.0f);
    vertex(hull[static_cast<std::size_t>(i + 1)], 1.0f);
  }
  auto ring = [&](const glm::vec2* inner, int count, float inner_opacity, float width, bool from_hull) {
    for (int i = 0; i < count; ++i) {
      const int j = (i + 1) % count;
      const glm::vec2 a = inner[i], b = inner[j];
      glm::vec2 oa, ob;
      if (from_hull) {
        oa = a + outward(i);
        ob = b + outward(j);
      } else {
        const glm::vec2 c = 0.25f * (inner[0] + inner[1] + inner[2] + inner[3]);
        oa = a + glm::normalize(a - c) * width;
        ob = b + glm::normalize(b - c) * width;
      }
      vertex(a, inner_opacity);
      vertex(oa, 0.0f);
      vertex(ob, 0.0f);
      vertex(a, inner_opacity);
      vertex(ob, 0.0f);
      vertex(b, inner_opacity);
    }
  };
  if (cast) ring(hull.data(), n, 1.0f, 0.0f, true);
  if (!feet) return;
  // The ground darkens at a building's walls, fading out over a metre and a half.
  const glm::vec2 foot[4] = {{corners[0].x, corners[0].z},
                             {corners[1].x, corners[1].z},
                             {corners[5].x, corners[5].z},
                             {corners[4].x, corners[4].z}};
  ring(foot, 4, 0.55f, 1.5f, false);
}

void SceneRenderer::gather(const GameObject& o, const glm::mat4& parent) {
  if (!o.active_in_hierarchy()) return;
  glm::mat4 world = parent * glm::translate(glm::mat4(1.0f), o.local_position) *
                    glm::mat4_cast(o.local_rotation) * glm::scale(glm::mat4(1.0f), o.local_scale);
  // A model draws in place of its object's shapes.
  const Model* model = nullptr;
  for (const auto& c : o.components())
    if (c->is<Model>() && c->enabled()) {
      model = static_cast<const Model*>(c.get());
      gather_model(o, *model, world, shape_count_++);
    }
  for (const auto& c : o.components()) {
    if (model || !c->is<Shape>() || !c->enabled()) continue;
    const auto* shape = static_cast<const Shape*>(c.get());
    const ShapeKind k = shape->kind;
    const int id = shape_count_++;
    glm::vec3 size = glm::max(glm::abs(shape->size), glm::vec3(1e-3f));
    if (k == ShapeKind::plane) size.y = 1.0f;
    glm::mat4 model_matrix = world * glm::scale(glm::mat4(1.0f), size);
    const bool transparent = shape->color.a < 0.999f;
    // Solid shapes that stand up from the ground cast shadows; buildings darken their feet.
    if (!transparent && k != ShapeKind::plane && size.y >= 0.3f && std::max(size.x, size.z) <= 200.0f)
      cast_shadow(model_matrix, k == ShapeKind::box && size.y >= 2.5f);
    if (!in_view(model_matrix)) continue;
    glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(model_matrix)));
    if (k != ShapeKind::plane) {
      add(k, {model_matrix, n[0], n[1], n[2], shape->color}, id, transparent);
      continue;
    }
    // A large plane is drawn in pieces, so that the parts out of view or hidden behind buildings
    // are skipped, and light and fog worked out at the pieces' corners stay smooth. Scaling a
    // piece in its own plane leaves the direction of its normal as it is. Opaque pieces overlap
    // their neighbours a little: corners worked out from different matrices do not meet exactly,
    // and the rasteriser would leave pixels of the sky showing along the seams.
    auto pieces = [](glm::vec3 axis) {
      return std::clamp(static_cast<int>(std::ceil(glm::length(axis) / kPlanePiece)), 1, kMaxPlanePieces);
    };
    const int nx = pieces(glm::vec3(model_matrix[0])), nz = pieces(glm::vec3(model_matrix[2]));
    const glm::vec3 piece_scale(1.0f / static_cast<float>(nx), 1.0f, 1.0f / static_cast<float>(nz));
    const glm::vec3 overlap =
        transparent ? glm::vec3(1.0f) : glm::vec3(nx > 1 ? 1.002f : 1.0f, 1.0f, nz > 1 ? 1.002f : 1.0f);
    for (int z = 0; z < nz; ++z)
      for (int x = 0; x < nx; ++x) {
        glm::vec3 offset((static_cast<float>(x) + 0.5f) * piece_scale.x - 0.5f, 0.0f,
                         (static_cast<float>(z) + 0.5f) * piece_scale.z - 0.5f);
        glm::mat4 piece = glm::scale(glm::translate(model_matrix, offset), piece_scale * overlap);
        if (in_view(piece)) add(k, {piece, n[0], n[1], n[2], shape->color}, id, transparent);
      }
  }
  for (const auto& child : o.children()) gather(*child, world);
}

// A model's unit box (x and z across -0.5..0.5, y 0..1) is fitted to its size, its floor at its
// object's origin: a vehicle's or a tree's object stands where it touches the ground.
void SceneRenderer::gather_model(const GameObject& o, const Model& m, const glm::mat4& world, int id) {
  const glm::vec3 size = glm::max(glm::abs(m.size), glm::vec3(1e-3f));
  const glm::mat4 fit = glm::scale(glm::mat4(1.0f), size);
  const glm::mat4 box = glm::scale(glm::translate(world, glm::vec3(0.0f, 0.5f * size.y, 0.0f)), size);
  if (casts_shadow(m.kind)) cast_shadow(box, is_building(m.kind));
  if (!in_view(box)) return;
  ModelMeshes& meshes = meshes_of(m);
  glm::mat4 body = world;
  const std::size_t wheel_first = wheels_.size(), light_first = lights_.size();
  if (is_vehicle(m.kind)) {
    // The driving of the vehicle the model belongs to: on its object or a parent's.
    const DrivingController* driving = nullptr;
    for (const GameObject* up = &o; up && !driving; up = up->parent())
      driving = up->get_component<DrivingController>();
    const float speed = driving ? driving->speed : 0.0f;
    const float steer = driving ? driving->steer_angle : 0.0f;
    // The body leans out of a turn, about its roll axis, with the sideways acceleration.
    const float wheelbase = std::max(0.6f * size.z, 1.0f);
    const float sideways = speed * speed * std::tan(std::clamp(steer, -1.2f, 1.2f)) / wheelbase;
    const float roll = std::clamp(sideways * kRollPerAcceleration, -kMostRoll, kMostRoll);
    const float axis = meshes.roll_height * size.y;
    body = world * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, axis, 0.0f)) *
           glm::rotate(glm::mat4(1.0f), roll, glm::vec3(0.0f, 0.0f, 1.0f)) *
           glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -axis, 0.0f));
    const glm::mat4 lit = body * fit;
    for (const WheelPlace& w : meshes.wheels) {
      const float radius = std::max(w.radius * size.y, 0.01f);
      // Wheels roll with the driving's; a vehicle that is only moved along (traffic) rolls them
      // by the distance it has come along its heading.
      const float rolled = driving
                               ? driving->wheel_angle
                               : glm::dot(glm::vec3(world[3]), glm::normalize(glm::vec3(world[2]))) / radius;
      glm::mat4 wheel = world * glm::translate(glm::mat4(1.0f), glm::vec3(fit * glm::vec4(w.centre, 1.0f)));
      if (w.steered) wheel = glm::rotate(wheel, steer, glm::vec3(0.0f, 1.0f, 0.0f));
      wheel = glm::scale(glm::rotate(wheel, rolled, glm::vec3(1.0f, 0.0f, 0.0f)),
                         glm::vec3(w.width * size.x, radius, radius));
      const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(wheel)));
      wheels_.push_back({wheel, n[0], n[1], n[2], glm::vec4(1.0f)});
    }
    const bool braking = driving && driving->brake > 0.0f;
    const bool reversing = speed < -0.1f;  // backwards, not a standing vehicle's jitter
    for (const LightPlace& l : meshes.lights) {
      const glm::mat4 light =
          glm::scale(glm::translate(lit, l.centre), glm::max(l.half * 2.0f, glm::vec3(1e-3f)));
      const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(light)));
      lights_.push_back({light, n[0], n[1], n[2], light_colour(l.role, braking, reversing)});
    }
  }
  const glm::mat4 placed = body * fit;
  const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(placed)));
  const glm::vec3 d = glm::vec3(box[3]) - eye_;
  model_parts_.push_back({&meshes,
                          {placed, n[0], n[1], n[2], glm::vec4(1.0f)},
                          box,
                          id,
                          glm::dot(d, d),
                          wheel_first,
                          wheels_.size() - wheel_first,
                          light_first,
                          lights_.size() - light_first});
  if (is_building(m.kind)) {
    // The lower part of a building fills its box.
    const glm::vec3 share = solid_share(m.kind);
    const glm::mat4 solid =
        glm::scale(glm::translate(world, glm::vec3(0.0f, 0.5f * share.y * size.y, 0.0f)), size * share);
    occluders_.push_back({glm::dot(d, d), solid});
  }
}

bool SceneRenderer::add_faces(const Instance& box, const glm::vec3* corners) {
  static const std::array<glm::mat4, 6> turns = face_turns();
  const glm::mat3 normals(box.normal0, box.normal1, box.normal2);
  bool any = false;
  for (std::size_t f = 0; f < 6; ++f) {
    const glm::vec3 centre(box.model * glm::vec4(kFaceNormals[f] * 0.5f, 1.0f));
    if (glm::dot(normals * kFaceNormals[f], eye_ - centre) <= 0.0f) continue;  // turned away
    glm::vec3 face[4];
    const auto ring = box_face(static_cast<int>(f / 2), f % 2 == 0);
    for (std::size_t c = 0; c < 4; ++c) face[c] = corners[static_cast<std::size_t>(ring[c])];
    if (occlusion_.hidden(face)) continue;
    const glm::mat3 turned = normals * glm::mat3(turns[f]);
    instances_.push_back({box.model * turns[f], turned[0], turned[1], turned[2], box.colour});
    any = true;
  }
  return any;
}

bool SceneRenderer::add_faces(const Instance& box) {
  const auto corners = box_corners(box.model);
  return add_faces(box, corners.data());
}

void SceneRenderer::call(Mesh& mesh, Program program, bool cull, bool transparent, std::size_t first) {
  if (instances_.size() > first)
    calls_.push_back({&mesh, program, cull, transparent, first, instances_.size() - first});
}

void SceneRenderer::upload(Mesh& mesh, const Instance* list, std::size_t count) {
  glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Instance)), list, GL_STREAM_DRAW);
}

SceneRenderer::Stats SceneRenderer::prepare(Engine& engine, glm::ivec2 viewport) {
  Stats stats;
  viewport_ = viewport;
  for (auto& parts : opaque_) parts.clear();
  for (auto& parts : transparent_) parts.clear();
  model_parts_.clear();
  wheels_.clear();
  lights_.clear();
  instances_.clear();
  calls_.clear();
  shadows_.clear();
  casters_.clear();
  occluders_.clear();
  shape_count_ = 0;
  const Camera* cam = view_.pick(engine);
  camera_ = cam && viewport.x > 0 && viewport.y > 0;
  Signature sig;
  sig.add(viewport);
  sig.add(camera_);
  sig.add(look);
  if (!camera_) {
    signature_ = sig.value;
    return stats;
  }
  stats.camera = true;
  const GameObject& eye = cam->object();
  glm::vec3 eye_pos = eye.position();
  eye_ = eye_pos;
  forward_ = eye.forward();
  glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye_pos) * glm::mat4_cast(eye.rotation()));
  float aspect = static_cast<float>(viewport.x) / static_cast<float>(viewport.y);
  const float near = std::max(cam->near_plane, 0.01f);
  glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam->field_of_view, 1.0f, 179.0f)), aspect,
                                         near, std::max(cam->far_plane, cam->near_plane + 0.1f));
  glm::mat4 vp = proj * view;
  view_proj_ = vp;
  view_rotation_ = proj * glm::mat4(glm::mat3(view));
  // Frustum planes from the combined matrix (rows added to and taken from the fourth).
  glm::mat4 t = glm::transpose(vp);
  planes_[0] = t[3] + t[0];
  planes_[1] = t[3] - t[0];
  planes_[2] = t[3] + t[1];
  planes_[3] = t[3] - t[1];
  planes_[4] = t[3] + t[2];
  planes_[5] = t[3] - t[2];
  for (auto& p : planes_) p /= glm::length(glm::vec3(p));

  for (Scene* s : engine.scenes())
    if (s)
      for (const auto& r : s->roots) gather(*r, glm::mat4(1.0f));

  // Nearest first, so that the depth test throws away what lies behind before it is shaded;
  // ground layers (roads over grass) from the top down, as the eye is above them.
  auto distance = [&](const Part& p) {
    glm::vec3 d = glm::vec3(p.instance.model[3]) - eye_pos;
    return glm::dot(d, d);
  };
  for (ShapeKind k : {ShapeKind::box, ShapeKind::cylinder})
    std::sort(opaque_[at(k)].begin(), opaque_[at(k)].end(),
              [&](const Part& a, const Part& b) { return distance(a) < distance(b); });
  std::vector<Part>& planes = opaque_[at(ShapeKind::plane)];
  std::stable_sort(planes.begin(), planes.end(), [](const Part& a, const Part& b) {
    return a.instance.model[3].y > b.instance.model[3].y;
  });
  std::sort(model_parts_.begin(), model_parts_.end(),
            [](const ModelPart& a, const ModelPart& b) { return a.distance < b.distance; });
  // What the nearest boxes and buildings hide is not drawn at all.
  const std::vector<Part>& boxes = opaque_[at(ShapeKind::box)];
  for (std::size_t i = 0; i < std::min(boxes.size(), kOccluders); ++i)
    occluders_.push_back({distance(boxes[i]), boxes[i].instance.model});
  const auto nearest =
      occluders_.begin() + static_cast<std::ptrdiff_t>(std::min(occluders_.size(), kOccluders));
  std::partial_sort(occluders_.begin(), nearest, occluders_.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  occlusion_.begin(vp, eye_pos, near, viewport, kOcclusionCell);
  for (auto it = occluders_.begin(); it != nearest; ++it) occlusion_.add_box(it->second);
  drawn_.assign(static_cast<std::size_t>(shape_count_), 0);
  for (const auto& [box, feet] : casters_) add_shadow(box, feet);

  auto mark = [&](int shape, bool drawn) {
    if (drawn)
      drawn_[static_cast<std::size_t>(shape)] = 1;
    else
      ++stats.hidden;
  };
  auto shapes_of = [&](ShapeKind k, bool transparent) {
    const std::size_t first = instances_.size();
    for (const Part& part : transparent ? transparent_[at(k)] : opaque_[at(k)]) {
      glm::vec3 corners[8];
      int n = corners_of(k, part.instance.model, corners);
      bool drawn = !occlusion_.hidden({corners, static_cast<std::size_t>(n)});
      if (drawn && k == ShapeKind::box)
        drawn = add_faces(part.instance, corners);
      else if (drawn)
        instances_.push_back(part.instance);
      mark(part.shape, drawn);
    }
    // Planes are seen from both sides, cylinders only from outside; a box's faces were chosen
    // above, by the side they face, whichever way its placement turns their corners.
    call(meshes_[at(k)], k == ShapeKind::box ? Program::faces : Program::smooth, k == ShapeKind::cylinder,
         transparent, first);
  };
  // Boxes first: they hide the most, and their faces are drawn into the depth buffer before the
  // rest is tested against it. Then the models, a call for each kind of them in the order of its
  // nearest, with their wheels and lights; then the cylinders, then the ground's planes.
  shapes_of(ShapeKind::box, false);
  std::vector<char> visible(model_parts_.size(), 0);
  for (std::size_t i = 0; i < model_parts_.size(); ++i) {
    const auto corners = box_corners(model_parts_[i].box);
    visible[i] = !occlusion_.hidden(corners);
    mark(model_parts_[i].shape, visible[i]);
  }
  for (std::size_t i = 0; i < model_parts_.size(); ++i) {
    ModelMeshes* meshes = model_parts_[i].meshes;
    if (!meshes || !visible[i]) continue;
    std::size_t first = instances_.size();
    for (std::size_t j = i; j < model_parts_.size(); ++j)
      if (model_parts_[j].meshes == meshes && visible[j]) instances_.push_back(model_parts_[j].body);
    call(meshes->body, Program::model, true, false, first);
    first = instances_.size();
    for (std::size_t j = i; j < model_parts_.size(); ++j)
      if (model_parts_[j].meshes == meshes && visible[j]) {
        const auto from = wheels_.begin() + static_cast<std::ptrdiff_t>(model_parts_[j].wheel_first);
        instances_.insert(instances_.end(), from,
                          from + static_cast<std::ptrdiff_t>(model_parts_[j].wheel_count));
        if (j > i) model_parts_[j].meshes = nullptr;
      }
    call(meshes->wheel, Program::model, true, false, first);
  }
  // The lights of the models drawn, a face at a time as boxes are.
  std::size_t first = instances_.size();
  for (std::size_t i = 0; i < model_parts_.size(); ++i)
    for (std::size_t l = 0; visible[i] && l < model_parts_[i].light_count; ++l)
      add_faces(lights_[model_parts_[i].light_first + l]);
  call(light_mesh_, Program::model, false, false, first);
  shapes_of(ShapeKind::cylinder, false);
  shapes_of(ShapeKind::plane, false);
  for (ShapeKind k : {ShapeKind::box, ShapeKind::cylinder, ShapeKind::plane}) shapes_of(k, true);

  for (const Call& c : calls_)
    stats.triangles += static_cast<long long>(c.mesh->index_count / 3) * static_cast<long long>(c.count);
  add_sky();
  stats.triangles += static_cast<long long>((shadows_.size() + sky_.size()) / 3) + sun_mesh_.index_count / 3;
  stats.shapes = static_cast<int>(std::count(drawn_.begin(), drawn_.end(), 1));

  sig.add(vp);
  sig.add(eye_);
  sig.add(forward_);
  sig.add(instances_);
  for (const Call& c : calls_) {
    sig.add(c.mesh);
    sig.add(c.count);
  }
  sig.add(shadows_);
  sig.add(sky_);
  signature_ = sig.value;
  return stats;
}

void SceneRenderer::add_sky() {
  sky_.clear();
  const glm::ivec2 cells = occlusion_.cells();
  const glm::ivec2 blocks = (cells + kSkyBlock - 1) / kSkyBlock;
  // The direction from the eye through each corner of the blocks.
  const glm::mat4 back = glm::inverse(view_rotation_);
  sky_corners_.resize(static_cast<std::size_t>((blocks.x + 1) * (blocks.y + 1)));
  for (int y = 0; y <= blocks.y; ++y)
    for (int x = 0; x <= blocks.x; ++x) {
      const glm::vec2 pixel =
          glm::min(glm::vec2(x, y) * static_cast<float>(kSkyBlock * kOcclusionCell), glm::vec2(viewport_));
      const glm::vec4 p = back * glm::vec4(pixel * 2.0f / glm::vec2(viewport_) - 1.0f, 1.0f, 1.0f);
      sky_corners_[static_cast<std::size_t>(y * (blocks.x + 1) + x)] =
          glm::vec4(glm::normalize(glm::vec3(p) / p.w), 0.0f);
    }
  auto corner = [&](int x, int y) { return sky_corners_[static_cast<std::size_t>(y * (blocks.x + 1) + x)]; };
  // A block shows the sky unless it lies below the horizon (the clear colour is the horizon's) or
  // nearer buildings cover every cell of it.
  auto shows = [&](int bx, int by) {
    if (std::max({corner(bx, by).y, corner(bx + 1, by).y, corner(bx, by + 1).y, corner(bx + 1, by + 1).y}) <
        0.0f)
      return false;
    for (int y = by * kSkyBlock; y < std::min((by + 1) * kSkyBlock, cells.y); ++y)
      for (int x = bx * kSkyBlock; x < std::min((bx + 1) * kSkyBlock, cells.x); ++x)
        if (occlusion_.cover(x, y) <= 0.0f) return true;
    return false;
  };
  for (int by = 0; by < blocks.y; ++by)
    for (int bx = 0; bx < blocks.x;) {
      if (!shows(bx, by)) {
        ++bx;
        continue;
      }
      int end = bx + 1;
      while (end < blocks.x && end - bx < kSkyRun && shows(end, by)) ++end;
      const glm::vec4 a = corner(bx, by), b = corner(end, by), c = corner(end, by + 1),
                      d = corner(bx, by + 1);
      sky_.insert(sky_.end(), {a, b, c, a, c, d});
      bx = end;
    }
}

void SceneRenderer::render() {
  glViewport(0, 0, viewport_.x, viewport_.y);
  glClearColor(look.horizon.r, look.horizon.g, look.horizon.b, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera_) return;
  const glm::vec3 sun = glm::normalize(look.sun_direction);
  // Each program takes those of the frame's values it has uniforms for.
  for (const GpuProgram& p : programs_) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.at[view_proj], 1, GL_FALSE, glm::value_ptr(view_proj_));
    glUniformMatrix4fv(p.at[rotation], 1, GL_FALSE, glm::value_ptr(view_rotation_));
    glUniform3fv(p.at[eye], 1, glm::value_ptr(eye_));
    glUniform3fv(p.at[forward], 1, glm::value_ptr(forward_));
    glUniform3fv(p.at[Uniform::sun], 1, glm::value_ptr(sun));
    glUniform3fv(p.at[sun_colour], 1, glm::value_ptr(look.sun_colour));
    glUniform3fv(p.at[sky], 1, glm::value_ptr(look.sky_light));
    glUniform3fv(p.at[ground], 1, glm::value_ptr(look.ground_bounce));
    glUniform3fv(p.at[zenith], 1, glm::value_ptr(look.zenith));
    glUniform3fv(p.at[haze], 1, glm::value_ptr(look.horizon));
    glUniform1f(p.at[ambient], look.ambient);
    glUniform1f(p.at[fog], look.fog_density);
    glUniform1f(p.at[strength], look.shadow);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  auto draw_calls = [&](bool transparent) {
    for (const Call& c : calls_) {
      if (c.transparent != transparent) continue;
      if (c.cull)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
      glUseProgram(programs_[static_cast<std::size_t>(c.program)].id);
      upload(*c.mesh, instances_.data() + c.first, c.count);
      glBindVertexArray(c.mesh->vao);
      glDrawElementsInstanced(GL_TRIANGLES, c.mesh->index_count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(c.count));
    }
  };
  draw_calls(false);
  glDisable(GL_CULL_FACE);
  // The sky where nothing was drawn: at the far end of the depth range, which it does not write.
  glDepthMask(GL_FALSE);
  glUseProgram(programs_[kSky].id);
  glBindVertexArray(sky_mesh_.vao);
  glBindBuffer(GL_ARRAY_BUFFER, sky_mesh_.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sky_.size() * sizeof(glm::vec4)), sky_.data(),
               GL_STREAM_DRAW);
  glUniform1f(programs_[kSky].at[disc], 0.0f);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sky_.size()));
  glBindVertexArray(sun_mesh_.vao);
  glUniform1f(programs_[kSky].at[disc], 1.0f);
  glDrawElements(GL_TRIANGLES, sun_mesh_.index_count, GL_UNSIGNED_INT, nullptr);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!shadows_.empty()) {
    glUseProgram(programs_[kShadow].id);
    glBindVertexArray(shadow_mesh_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, shadow_mesh_.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadows_.size() * sizeof(ShadowVertex)),
                 shadows_.data(), GL_STREAM_DRAW);
    // Over the ground they lie on, never hiding what stands on it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(shadows_.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  draw_calls(true);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace hl
