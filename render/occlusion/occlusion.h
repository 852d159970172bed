// A coarse picture of what the nearest boxes of a view hide, so that the renderer can skip the
// shapes behind them instead of rasterising them for the depth test to throw away: on a software
// renderer every covered pixel costs about the same, seen or not.
//
// The picture is a grid of cells of a few pixels each. A cell records an occluder only where a
// box's outline covers the whole cell, at the farthest depth the box's surface reaches inside
// it, so a shape is reported hidden only when not one of its pixels would pass the depth test.
// Depth is kept as 1/w (w the distance along the view): it is affine across the screen over any
// flat face, so the farthest point of a face over a cell lies at one of the cell's corners.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <span>
#include <vector>

namespace hl {

// The corners of the unit cube [-0.5, 0.5]^3 placed by `model`; bits 0, 1 and 2 of a corner's
// index choose its +x, +y and +z side.
std::array<glm::vec3, 8> box_corners(const glm::mat4& model);
// The indices into box_corners of the face across `axis` (0, 1, 2 for x, y, z) on its + side or
// its - side, in turn around the face.
std::array<int, 4> box_face(int axis, bool positive);

class OcclusionBuffer {
 public:
  // Starts a view: `view_proj` maps world space to OpenGL's clip space (depth -1..1 at the near
  // and far planes), `eye` is the camera's position and `near` the near plane's distance, and
  // each cell is `cell` by `cell` pixels of a `viewport` pixels large. Forgets every occluder of
  // the view before.
  void begin(const glm::mat4& view_proj, glm::vec3 eye, float near, glm::ivec2 viewport, int cell = 8);
  // Adds an occluder: the unit cube [-0.5, 0.5]^3 placed by `model`. Where the near plane cuts
  // it the view looks into it, and it hides nothing there; a box the eye is inside hides
  // nothing at all.
  void add_box(const glm::mat4& model);
  // Whether the convex hull of `corners` (world space) lies behind the occluders wherever it
  // is on screen. Anything reaching the near plane, or not drawn on screen at all, is not
  // hidden: leaving it out is the frustum's job.
  [[nodiscard]] bool hidden(std::span<const glm::vec3> corners) const;

  [[nodiscard]] glm::ivec2 cells() const { return {width_, height_}; }
  // The nearest 1/w known to be covered in a cell (0 where no occluder covers it whole).
  [[nodiscard]] float cover(int x, int y) const { return cover_[static_cast<std::size_t>(y * width_ + x)]; }

 private:
  glm::mat4 to_cells_{1.0f};  // world space to homogeneous cell coordinates (x, y in cells, w)
  glm::vec3 eye_{0.0f};
  double near_q_ = 0.0;  // 1/w on the near plane
  int width_ = 0, height_ = 0;
  std::vector<float> cover_;
};

}  // namespace hl
