// The 3D view: every shape and model of the loaded scenes, instanced by kind, lit by one sun and
// a sky, with shadows on the ground, fading into the horizon's haze, under a sky with its sun,
// seen from the enabled camera with the highest depth.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gl_api.h"
#include "hl/components.h"
#include "hl/view_camera.h"
#include "models.h"
#include "occlusion.h"

namespace hl {

class Engine;

struct SceneLook {
  glm::vec3 sun_direction{0.4f, 0.8f, -0.45f};  // towards the sun
  glm::vec3 sun_colour{1.0f, 0.96f, 0.88f};
  glm::vec3 sky_light{0.62f, 0.75f, 0.9f};      // ambient light from above
  glm::vec3 ground_bounce{0.32f, 0.3f, 0.26f};  // ambient light from below
  glm::vec3 zenith{0.3f, 0.5f, 0.84f};          // the sky straight up
  glm::vec3 horizon{0.76f, 0.84f, 0.92f};       // the sky at the horizon, and the haze's colour
  float ambient = 0.55f;                        // strength of the sky's and the ground's light
  float fog_density = 0.0022f;                  // per metre
  float shadow = 0.36f;                         // opacity of a shadow at its darkest
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Needs a current OpenGL 3.3 core or OpenGL ES 3.0 context.
  [[nodiscard]] bool init(std::string& error);
  struct Stats {
    int shapes = 0;  // shapes and models with a part in the view and not hidden behind nearer boxes
    int hidden = 0;  // parts skipped as hidden: boxes, cylinders, models and pieces of planes
    bool camera = false;
    long long triangles = 0;  // triangles handed to OpenGL
  };
  // Works out what the view of `engine`'s scenes in `viewport` pixels draws, without drawing it;
  // `signature` then tells this view from any other.
  Stats prepare(Engine& engine, glm::ivec2 viewport);
  // What the prepared frame draws: the same number for the same picture, and (but for a hash
  // collision) another for any other.
  [[nodiscard]] std::uint64_t signature() const { return signature_; }
  // Clears and draws the prepared frame into the current framebuffer; colour and depth are both
  // cleared, so nothing of an earlier frame counts.
  void render();
  // Both of the above.
  Stats draw(Engine& engine, glm::ivec2 viewport) {
    Stats s = prepare(engine, viewport);
    render();
    return s;
  }
  SceneLook look;
  // Buildings cast their shadows along the sun; without, only the ground at their feet darkens
  // (vehicles, trees and the like cast theirs either way).
  bool long_shadows = true;

 private:
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
    GLsizei index_count = 0;
  };
  struct Instance {
    glm::mat4 model;
    glm::vec3 normal0, normal1, normal2;
    glm::vec4 colour;  // a shape's colour; for a model, what its own colours are multiplied by
  };
  // A part to draw: a shape, or a piece of a large plane, with the shape it belongs to.
  struct Part {
    Instance instance;
    int shape;
  };
  // One kind, variant and paint of model, built and uploaded once.
  struct ModelMeshes {
    Mesh body, wheel;
    std::vector<WheelPlace> wheels;
    std::vector<LightPlace> lights;
    float roll_height = 0.0f;
    long long body_triangles = 0;
  };
  struct ModelPart {
    ModelMeshes* meshes;
    Instance body;
    glm::mat4 box;  // the unit cube placed over the model's box, for culling
    int shape;
    float distance;  // squared, from the eye
    // Its wheels and lights in `wheels_` and `lights_`: drawn only if the model is.
    std::size_t wheel_first = 0, wheel_count = 0, light_first = 0, light_count = 0;
  };
  // A draw call of the prepared frame: `count` instances from `first` of `instances_`.
  enum class Program { smooth, faces, model, count };
  struct Call {
    Mesh* mesh;
    Program program;
    bool cull;         // only the sides facing the eye
    bool transparent;  // blended, not writing depth
    std::size_t first, count;
  };
  struct ShadowVertex {
    glm::vec3 position;
    float opacity;
  };

  void gather(const GameObject& o, const glm::mat4& parent);
  void gather_model(const GameObject& o, const Model& m, const glm::mat4& world, int id);
  bool in_view(const glm::mat4& model, float grow = 0.0f) const;
  void add(ShapeKind kind, const Instance& instance, int shape, bool transparent);
  // Adds to the batch the faces of a box that face the eye and are not hidden behind the nearer
  // boxes, `corners` its eight corners (box_corners); false if there is none.
  bool add_faces(const Instance& box, const glm::vec3* corners);
  bool add_faces(const Instance& box);
  // The shadow of the unit cube placed by `box` on the ground at its foot, and with `feet` the
  // darkening of the ground around its foot: noted while gathering if it may be in view, and
  // added once the occlusion buffer is there, unless nearer buildings hide it.
  void cast_shadow(const glm::mat4& box, bool feet);
  void add_shadow(const glm::mat4& box, bool feet);
  // The sky where it may show: blocks of the screen above the horizon that the occlusion buffer
  // does not know to be covered whole, their corners' directions from the eye.
  void add_sky();
  void call(Mesh& mesh, Program program, bool cull, bool transparent, std::size_t first);
  void upload(Mesh& mesh, const Instance* list, std::size_t count);
  ModelMeshes& meshes_of(const Model& m);
  Mesh build_mesh(const std::vector<float>& vertices, const std::vector<unsigned>& indices, int floats);

  // Every program's uniforms, by `Uniform` (-1 where a program has none of that name).
  enum Uniform {
    view_proj,
    eye,
    forward,
    sun,
    sun_colour,
    sky,
    ground,
    ambient,
    fog,
    haze,
    rotation,
    zenith,
    disc,
    strength,
    uniform_count
  };
  struct GpuProgram {
    GLuint id = 0;
    std::array<GLint, uniform_count> at{};
  };
  // The view's three (smooth, faces, model), then the sky's and the shadows'.
  std::array<GpuProgram, static_cast<std::size_t>(Program::count) + 2> programs_;
  static constexpr std::size_t kSky = static_cast<std::size_t>(Program::count), kShadow = kSky + 1;
  // By shape kind (`at`): the mesh of a box's face, a cylinder and a plane, and this frame's parts
  // in view, opaque and with colours whose alpha is below 1.
  static constexpr std::size_t at(ShapeKind kind) { return static_cast<std::size_t>(kind); }
  std::array<Mesh, enum_count<ShapeKind>()> meshes_;
  std::array<std::vector<Part>, enum_count<ShapeKind>()> opaque_;
  std::array<std::vector<Part>, enum_count<ShapeKind>()> transparent_;
  // Models by kind, variant, paint (its channels in 8 bits each) and, for the kinds laid out in
  // their size, that size in whole metres (zero for the others).
  std::map<std::tuple<int, int, std::uint32_t, int, int, int>, std::unique_ptr<ModelMeshes>> models_;
  Mesh light_mesh_;  // a glowing face of the unit cube: a vehicle's lights are drawn a face at a time
  Mesh sky_mesh_;    // this frame's sky, made anew each frame: directions from the eye
  Mesh sun_mesh_;    // the sun's disc: offsets across the sun's direction
  std::vector<glm::vec4> sky_, sky_corners_;
  Mesh shadow_mesh_;  // this frame's shadows, made anew each frame
  std::vector<ModelPart> model_parts_;
  std::vector<Instance> wheels_, lights_;  // this frame's
  std::vector<Instance> instances_;        // this frame's, in the order of calls_
  std::vector<Call> calls_;
  std::vector<ShadowVertex> shadows_;
  std::vector<std::pair<glm::mat4, bool>> casters_;     // box, with the darkening at its feet
  std::vector<std::pair<float, glm::mat4>> occluders_;  // squared distance from the eye, box
  std::vector<char> drawn_;                             // by shape: whether a part of it was drawn
  int shape_count_ = 0;
  glm::vec4 planes_[6]{};  // the view frustum, for culling
  glm::vec3 eye_{0.0f};    // the view's eye
  glm::vec3 forward_{0.0f, 0.0f, 1.0f};
  glm::mat4 view_proj_{1.0f};
  glm::mat4 view_rotation_{1.0f};  // the projection of directions: the view without its eye's position
  glm::ivec2 viewport_{0};
  bool camera_ = false;
  std::uint64_t signature_ = 0;
  OcclusionBuffer occlusion_;
  ViewCamera view_;
};

}  // namespace hl
