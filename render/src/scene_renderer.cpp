#include "scene_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gl_program.h"
#include "hl/engine.h"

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
uniform mat4 u_view_proj;
uniform vec3 u_eye;
uniform vec3 u_forward;
uniform vec3 u_sun;
uniform vec3 u_sun_colour;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform float u_ambient;
uniform float u_fog;
#if FACES
flat out vec4 v_colour;
#else
out vec4 v_colour;
#endif
void main() {
  vec4 world = i_model * vec4(a_pos, 1.0);
  vec3 n = normalize(mat3(i_n0, i_n1, i_n2) * a_normal);
  // Light is worked out per vertex, from the side that faces the eye.
  if (dot(n, u_eye - world.xyz) < 0.0) n = -n;
  float sun = max(dot(n, u_sun), 0.0);
  vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5) * u_ambient;
  vec3 lit = i_colour.rgb * (ambient + u_sun_colour * sun * 0.75);
  // Fog by the depth along the view: at a box's face centre (the unit cube's lies half its
  // normal out), at the vertex otherwise.
#if FACES
  vec3 at = (i_model * vec4(a_normal * 0.5, 1.0)).xyz;
#else
  vec3 at = world.xyz;
#endif
  float d = dot(at - u_eye, u_forward) * u_fog;
  v_colour = vec4(mix(lit, u_sky, 1.0 - exp(-d * d)), i_colour.a);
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
// Boxes first: they hide the most, and their faces are drawn into the depth buffer before the
// rest is tested against it. Then the cylinders, then the ground's planes.
constexpr ShapeKind kDrawOrder[] = {ShapeKind::box, ShapeKind::cylinder, ShapeKind::plane};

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

}  // namespace

SceneRenderer::~SceneRenderer() {
  for (auto& m : meshes_) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    glDeleteBuffers(1, &m.instances);
    glDeleteVertexArrays(1, &m.vao);
  }
  for (auto& p : programs_)
    if (p.id) glDeleteProgram(p.id);
}

SceneRenderer::Mesh SceneRenderer::build_mesh(const std::vector<float>& vertices,
                                              const std::vector<unsigned>& indices) {
  Mesh m;
  m.index_count = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glGenBuffers(1, &m.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)),
               indices.data(), GL_STATIC_DRAW);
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
  glBindVertexArray(0);
  return m;
}

bool SceneRenderer::init(std::string& error) {
  for (int faces = 0; faces < 2; ++faces) {
    const std::string head = std::string("#define FACES ") + (faces ? "1" : "0") + "\n";
    ViewProgram& p = programs_[faces];
    p.id = link_program((head + kVertex).c_str(), (head + kFragment).c_str(), error);
    if (!p.id) return false;
    p.view_proj = glGetUniformLocation(p.id, "u_view_proj");
    p.eye = glGetUniformLocation(p.id, "u_eye");
    p.forward = glGetUniformLocation(p.id, "u_forward");
    p.sun = glGetUniformLocation(p.id, "u_sun");
    p.sun_colour = glGetUniformLocation(p.id, "u_sun_colour");
    p.sky = glGetUniformLocation(p.id, "u_sky");
    p.ground = glGetUniformLocation(p.id, "u_ground");
    p.ambient = glGetUniformLocation(p.id, "u_ambient");
    p.fog = glGetUniformLocation(p.id, "u_fog");
  }
  std::vector<float> v;
  std::vector<unsigned> i;
  face_mesh(v, i);
  meshes_[at(ShapeKind::box)] = build_mesh(v, i);
  v.clear();
  i.clear();
  cylinder_mesh(v, i, 24);
  meshes_[at(ShapeKind::cylinder)] = build_mesh(v, i);
  v.clear();
  i.clear();
  plane_mesh(v, i);
  meshes_[at(ShapeKind::plane)] = build_mesh(v, i);
  return true;
}

bool SceneRenderer::in_view(const glm::mat4& model) const {
  // A sphere around the unit shape.
  glm::vec3 centre(model[3]);
  float radius = 0.87f * std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                   glm::length(glm::vec3(model[2]))});
  for (const auto& p : planes_)
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
  return true;
}

void SceneRenderer::add(ShapeKind kind, const Instance& instance, int shape, bool transparent) {
  (transparent ? transparent_ : opaque_)[at(kind)].push_back({instance, shape});
}

void SceneRenderer::gather(const GameObject& o, const glm::mat4& parent) {
  if (!o.active_in_hierarchy()) return;
  glm::mat4 world = parent * glm::translate(glm::mat4(1.0f), o.local_position) *
                    glm::mat4_cast(o.local_rotation) * glm::scale(glm::mat4(1.0f), o.local_scale);
  for (const auto& c : o.components()) {
    auto* shape = dynamic_cast<const Shape*>(c.get());
    if (!shape || !shape->enabled()) continue;
    const ShapeKind k = shape->kind;
    const int id = shape_count_++;
    glm::vec3 size = glm::max(glm::abs(shape->size), glm::vec3(1e-3f));
    if (k == ShapeKind::plane) size.y = 1.0f;
    glm::mat4 model = world * glm::scale(glm::mat4(1.0f), size);
    if (!in_view(model)) continue;
    glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(model)));
    const bool transparent = shape->color.a < 0.999f;
    if (k != ShapeKind::plane) {
      add(k, {model, n[0], n[1], n[2], shape->color}, id, transparent);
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
    const int nx = pieces(glm::vec3(model[0])), nz = pieces(glm::vec3(model[2]));
    const glm::vec3 piece_scale(1.0f / static_cast<float>(nx), 1.0f, 1.0f / static_cast<float>(nz));
    const glm::vec3 overlap =
        transparent ? glm::vec3(1.0f) : glm::vec3(nx > 1 ? 1.002f : 1.0f, 1.0f, nz > 1 ? 1.002f : 1.0f);
    for (int z = 0; z < nz; ++z)
      for (int x = 0; x < nx; ++x) {
        glm::vec3 offset((static_cast<float>(x) + 0.5f) * piece_scale.x - 0.5f, 0.0f,
                         (static_cast<float>(z) + 0.5f) * piece_scale.z - 0.5f);
        glm::mat4 piece = glm::scale(glm::translate(model, offset), piece_scale * overlap);
        if (in_view(piece)) add(k, {piece, n[0], n[1], n[2], shape->color}, id, transparent);
      }
  }
  for (const auto& child : o.children()) gather(*child, world);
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
    batch_.push_back({box.model * turns[f], turned[0], turned[1], turned[2], box.colour});
    any = true;
  }
  return any;
}

void SceneRenderer::upload(Mesh& mesh, const std::vector<Instance>& list) {
  glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data(),
               GL_STREAM_DRAW);
}

SceneRenderer::Stats SceneRenderer::draw(Engine& engine, glm::ivec2 viewport) {
  Stats stats;
  glViewport(0, 0, viewport.x, viewport.y);
  glClearColor(look.sky_colour.r, look.sky_colour.g, look.sky_colour.b, 1.0f);
  // The depth buffer is cleared only when it may hold anything but the last frame's depths;
  // otherwise frames use the two halves of the depth range in turn, so that whatever the last
  // frame left lies behind everything this frame draws (see `depth_halves`).
  if (viewport != depth_size_) {
    depth_size_ = viewport;
    depth_known_ = false;
  }
  glClear(depth_known_ ? GL_COLOR_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const Camera* cam = view_.pick(engine);
  if (!cam || viewport.x <= 0 || viewport.y <= 0) return stats;
  stats.camera = true;
  const GameObject& eye = cam->object();
  glm::vec3 eye_pos = eye.position();
  eye_ = eye_pos;
  glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye_pos) * glm::mat4_cast(eye.rotation()));
  float aspect = static_cast<float>(viewport.x) / static_cast<float>(viewport.y);
  const float near = std::max(cam->near_plane, 0.01f);
  glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam->field_of_view, 1.0f, 179.0f)), aspect,
                                         near, std::max(cam->far_plane, cam->near_plane + 0.1f));
  glm::mat4 vp = proj * view;
  // Frustum planes from the combined matrix (rows added to and taken from the fourth).
  glm::mat4 t = glm::transpose(vp);
  planes_[0] = t[3] + t[0];
  planes_[1] = t[3] - t[0];
  planes_[2] = t[3] + t[1];
  planes_[3] = t[3] - t[1];
  planes_[4] = t[3] + t[2];
  planes_[5] = t[3] - t[2];
  for (auto& p : planes_) p /= glm::length(glm::vec3(p));

  for (auto& parts : opaque_) parts.clear();
  for (auto& parts : transparent_) parts.clear();
  shape_count_ = 0;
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
  // What the nearest boxes hide is not drawn at all.
  const std::vector<Part>& boxes = opaque_[at(ShapeKind::box)];
  occlusion_.begin(vp, eye_pos, near, viewport);
  for (std::size_t i = 0; i < std::min(boxes.size(), kOccluders); ++i)
    occlusion_.add_box(boxes[i].instance.model);
  drawn_.assign(static_cast<std::size_t>(shape_count_), 0);

  const glm::vec3 forward = eye.forward();
  const glm::vec3 sun = glm::normalize(look.sun_direction);
  for (const ViewProgram& p : programs_) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.view_proj, 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(p.eye, 1, glm::value_ptr(eye_pos));
    glUniform3fv(p.forward, 1, glm::value_ptr(forward));
    glUniform3fv(p.sun, 1, glm::value_ptr(sun));
    glUniform3fv(p.sun_colour, 1, glm::value_ptr(look.sun_colour));
    glUniform3fv(p.sky, 1, glm::value_ptr(look.sky_colour));
    glUniform3fv(p.ground, 1, glm::value_ptr(look.ground_bounce));
    glUniform1f(p.ambient, look.ambient);
    glUniform1f(p.fog, look.fog_density);
  }
  glEnable(GL_DEPTH_TEST);
  depth_halves();
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    }
    for (ShapeKind k : kDrawOrder) {
      batch_.clear();
      for (const Part& part : pass == 0 ? opaque_[at(k)] : transparent_[at(k)]) {
        glm::vec3 corners[8];
        int n = corners_of(k, part.instance.model, corners);
        bool drawn = !occlusion_.hidden({corners, static_cast<std::size_t>(n)});
        if (drawn && k == ShapeKind::box)
          drawn = add_faces(part.instance, corners);
        else if (drawn)
          batch_.push_back(part.instance);
        if (!drawn) {
          ++stats.hidden;
          continue;
        }
        drawn_[static_cast<std::size_t>(part.shape)] = 1;
      }
      if (batch_.empty()) continue;
      // Planes are seen from both sides, cylinders only from outside; a box's faces were chosen
      // above, by the side they face, whichever way its placement turns their corners.
      if (k == ShapeKind::cylinder)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
      glUseProgram(programs_[k == ShapeKind::box ? 1 : 0].id);
      Mesh& mesh = meshes_[at(k)];
      upload(mesh, batch_);
      glBindVertexArray(mesh.vao);
      glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(batch_.size()));
    }
  }
  glBindVertexArray(0);
  stats.shapes = static_cast<int>(std::count(drawn_.begin(), drawn_.end(), 1));
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  return stats;
}

// Near half, [0, 0.5], tested with LEQUAL, then far half reversed, [1, 0.5], tested with GEQUAL,
// and so on: every depth a frame writes passes over every depth the frame before wrote. Right
// after a clear (to 1) it is the near half's turn.
void SceneRenderer::depth_halves() {
  far_half_ = depth_known_ && !far_half_;
  depth_known_ = true;
  if (far_half_) {
    glDepthRange(1.0, 0.5);
    glDepthFunc(GL_GEQUAL);
  } else {
    glDepthRange(0.0, 0.5);
    glDepthFunc(GL_LEQUAL);
  }
}

}  // namespace hl
