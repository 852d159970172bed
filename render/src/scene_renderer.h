// The 3D view: every shape component of the loaded scenes, instanced by kind, lit by one sun and
// a sky, fading into fog, seen from the enabled camera with the highest depth.
#pragma once

#include "gl_api.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hl/components.h"
#include "hl/view_camera.h"
#include "occlusion.h"

namespace hl {

class Engine;

struct SceneLook {
  glm::vec3 sun_direction{0.4f, 0.8f, -0.45f};  // towards the sun
  glm::vec3 sun_colour{1.0f, 0.96f, 0.88f};
  glm::vec3 sky_colour{0.62f, 0.75f, 0.9f};     // also the fog's
  glm::vec3 ground_bounce{0.32f, 0.3f, 0.26f};  // ambient light from below
  float ambient = 0.55f;                        // strength of the sky's and the ground's light
  float fog_density = 0.0022f;                  // per metre
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Needs a current OpenGL 3.3 core context.
  [[nodiscard]] bool init(std::string& error);
  struct Stats {
    int shapes = 0;  // shapes with a part inside the view and not hidden behind nearer boxes
    int hidden = 0;  // parts skipped as hidden: boxes, cylinders and pieces of planes
    bool camera = false;
  };
  // Clears and draws the view into the current framebuffer of `viewport` pixels. The depth
  // buffer is kept from one frame to the next and cleared only on the first frame, when the
  // size changes, and after `forget_depth`.
  Stats draw(Engine& engine, glm::ivec2 viewport);
  // The framebuffer may have been made again (the window was shown, restored or resized): its
  // depth is cleared on the next frame.
  void forget_depth() { depth_known_ = false; }
  SceneLook look;

 private:
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
    GLsizei index_count = 0;
  };
  struct Instance {
    glm::mat4 model;
    glm::vec3 normal0, normal1, normal2;
    glm::vec4 colour;
  };
  // A part to draw: a shape, or a piece of a large plane, with the shape it belongs to.
  struct Part {
    Instance instance;
    int shape;
  };
  void gather(const GameObject& o, const glm::mat4& parent);
  bool in_view(const glm::mat4& model) const;
  void add(ShapeKind kind, const Instance& instance, int shape, bool transparent);
  // Adds to the batch the faces of a box that face the eye and are not hidden behind the nearer
  // boxes, `corners` its eight corners (box_corners); false if there is none.
  bool add_faces(const Instance& box, const glm::vec3* corners);
  void upload(Mesh& mesh, const std::vector<Instance>& list);
  void depth_halves();
  Mesh build_mesh(const std::vector<float>& vertices, const std::vector<unsigned>& indices);

  struct ViewProgram {
    GLuint id = 0;
    GLint view_proj = -1, eye = -1, forward = -1, sun = -1, sun_colour = -1, sky = -1, ground = -1,
          ambient = -1, fog = -1;
  };
  ViewProgram programs_[2];  // colours blended across triangles; one colour a face (boxes)
  // By shape kind (`at`): the mesh of a box's face, a cylinder and a plane, and this frame's parts
  // in view, opaque and with colours whose alpha is below 1.
  static constexpr std::size_t at(ShapeKind kind) { return static_cast<std::size_t>(kind); }
  std::array<Mesh, enum_count<ShapeKind>()> meshes_;
  std::array<std::vector<Part>, enum_count<ShapeKind>()> opaque_;
  std::array<std::vector<Part>, enum_count<ShapeKind>()> transparent_;
  std::vector<Instance> batch_;  // the parts of one draw call
  std::vector<char> drawn_;      // by shape: whether a part of it was drawn
  int shape_count_ = 0;
  glm::vec4 planes_[6]{};  // the view frustum, for culling
  glm::vec3 eye_{0.0f};    // the view's eye
  glm::ivec2 depth_size_{0};
  bool depth_known_ = false;  // the depth buffer holds only the last drawn frame's depths
  bool far_half_ = false;     // the last drawn frame used the far half of the depth range
  OcclusionBuffer occlusion_;
  ViewCamera view_;
};

}  // namespace hl
