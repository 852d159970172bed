// Draws Dear ImGui's frame with OpenGL 3.3, made cheap for a software renderer: shapes of one
// colour are filled by a program that samples no texture, only glyphs read the font atlas (kept
// as one byte per texel), and runs of opaque shapes are drawn without blending.
#pragma once

#include <cstddef>
#include <string>

#include "gl_api.h"

struct ImDrawData;

namespace hl {

class UiGl {
 public:
  UiGl() = default;
  ~UiGl();
  UiGl(const UiGl&) = delete;
  UiGl& operator=(const UiGl&) = delete;

  // Needs a current context and the ImGui context with its fonts added; builds the font atlas.
  [[nodiscard]] bool init(std::string& error);
  // Draws over the current framebuffer of `width` x `height` pixels; leaves blending, scissor
  // and the bound program and buffers switched off.
  void draw(const ImDrawData& data, int width, int height);

 private:
  enum Kind { solid_opaque, solid_blended, glyphs };
  static void point_vertices(std::size_t first);
  GLuint solid_ = 0, textured_ = 0, font_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLint solid_proj_ = -1, textured_proj_ = -1, textured_atlas_ = -1;
};

}  // namespace hl
