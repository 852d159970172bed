/*
 * Uploads ImGui's draw lists and draws them with two programs, one that outputs the vertex colour
 * alone and one that scales its alpha by the font atlas. The setup must succeed once, with the GL
 * and ImGui contexts live, before any frame is drawn. Each frame then goes list by list: upload,
 * set the clip rectangle of a command, split its triangles into runs of one kind, and change
 * program or blending only where the kind changes. One vertex array and one pair of buffers serve
 * all the lists in turn.
 */
#include "ui_gl.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "gl_program.h"

namespace hl {
namespace {

// Locations 0 to 2 are the attribute indices that point_vertices fills, so the two must change
// together.
const char* kVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
uniform mat4 u_proj;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  v_uv = a_uv;
  v_colour = a_colour;
  gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
)";

const char* kSolid = R"(
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// The atlas holds coverage only, in its red channel.
const char* kGlyphs = R"(
uniform sampler2D u_atlas;
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = vec4(v_colour.rgb, v_colour.a * texture(u_atlas, v_uv).r); }
)";

}  // namespace

// Handles still at zero were never created, as after an init that stopped early. The GL context
// must still be current here.
UiGl::~UiGl() {
  if (font_) glDeleteTextures(1, &font_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (solid_) glDeleteProgram(solid_);
  if (textured_) glDeleteProgram(textured_);
}

bool UiGl::init(std::string& error) {
  solid_ = link_program(kVertex, kSolid, error);
  if (!solid_) return false;
  textured_ = link_program(kVertex, kGlyphs, error);
  if (!textured_) return false;
  solid_proj_ = glGetUniformLocation(solid_, "u_proj");
  textured_proj_ = glGetUniformLocation(textured_, "u_proj");
  textured_atlas_ = glGetUniformLocation(textured_, "u_atlas");

  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  glGenTextures(1, &font_);
  glBindTexture(GL_TEXTURE_2D, font_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of the atlas are `w` bytes with no padding; the default alignment of 4 would skew it
  // whenever `w` is not a multiple of four.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  // ImGui gets the handle back in its commands, but draw binds font_ itself and does not look at a
  // command's texture.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_)));

  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex array records this binding, so draw gets the index buffer back just by binding
  // vao_.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  point_vertices(0);
  glBindVertexArray(0);
  return true;
}

// The vertex attributes start at vertex `first` of the bound buffer: a list's commands past 64K
// vertices index from a later vertex, and WebGL2 draws no elements from a base vertex.
void UiGl::point_vertices(std::size_t first) {
  const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
  // With 20-byte vertices and the colour at byte 16, `first` = 1000 gives offset 20016.
  auto at = [&](std::size_t member) { return reinterpret_cast<void*>(first * sizeof(ImDrawVert) + member); };
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImDrawVert, uv)));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(ImDrawVert, col)));
}

void UiGl::draw(const ImDrawData& data, int width, int height) {
  if (width <= 0 || height <= 0 || data.TotalIdxCount == 0) return;
  // Framebuffer pixels per UI unit, for the clip rectangles.
  const ImVec2 scale = data.FramebufferScale;
  const ImVec2 origin = data.DisplayPos;
  // Maps UI units to clip space with y pointing down: for an 800 x 600 display at the origin, (0,
  // 0) goes to (-1, 1) and (800, 600) to (1, -1).
  const float l = origin.x, r = origin.x + data.DisplaySize.x;
  const float t = origin.y, b = origin.y + data.DisplaySize.y;
  const float proj[16] = {2.0f / (r - l),    0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r),
                          (t + b) / (b - t), 0, 1};
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
  // 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Uniforms belong to the program in use, so each program needs its own copy of the projection.
  glUseProgram(textured_);
  glUniformMatrix4fv(textured_proj_, 1, GL_FALSE, proj);
  glUniform1i(textured_atlas_, 0);
  glUseProgram(solid_);
  glUniformMatrix4fv(solid_proj_, 1, GL_FALSE, proj);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, font_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);  // not part of the vertex array's state
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  // No kind yet, which makes the first `use` set both the program and the blending.
  int bound = -1;
  auto use = [&](int kind) {
    if (kind == bound) return;
    if (kind == glyphs || bound == glyphs || bound < 0) glUseProgram(kind == glyphs ? textured_ : solid_);
    if (kind == solid_opaque)
      glDisable(GL_BLEND);
    else if (bound == solid_opaque || bound < 0)
      glEnable(GL_BLEND);
    bound = kind;
  };
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    const ImDrawVert* vtx = list.VtxBuffer.Data;
    const ImDrawIdx* idx = list.IdxBuffer.Data;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size * sizeof(ImDrawVert)), vtx,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.Size * sizeof(ImDrawIdx)),
                 idx, GL_STREAM_DRAW);
    unsigned pointed = 0;  // the list's first vertex the attributes start at
    // The previous list may have left the attributes at a later vertex.
    point_vertices(0);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(&list, &cmd);
        continue;
      }
      const float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      // GL counts scissor rows from the bottom: in a height of 600, a clip from y 100 to 150
      // starts at 450 and is 50 high.
      glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(height) - y1),
                static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
      // Triangles in runs of one kind, in their order, so that what is drawn later stays on top.
      auto kind_of = [&](unsigned first) {
        bool flat = true, opaque = true;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v = vtx[cmd.VtxOffset + idx[first + k]];
          // An exact comparison works because ImGui gives untextured shapes this very coordinate;
          // one corner elsewhere makes the whole triangle a glyph.
          flat = flat && v.uv.x == white.x && v.uv.y == white.y;
          opaque = opaque && (v.col >> IM_COL32_A_SHIFT & 0xFF) == 0xFF;
        }
        return !flat ? glyphs : opaque ? solid_opaque : solid_blended;
      };
      const unsigned end = cmd.IdxOffset + cmd.ElemCount;
      for (unsigned start = cmd.IdxOffset; start + 2 < end;) {
        const int kind = kind_of(start);
        // Nine indices whose triangles are opaque, opaque, glyph become two draws, 0 to 6 and 6 to
        // 9.
        unsigned stop = start + 3;
        while (stop + 2 < end && kind_of(stop) == kind) stop += 3;
        use(kind);
        if (cmd.VtxOffset != pointed) point_vertices(pointed = cmd.VtxOffset);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(stop - start),
                       sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::size_t>(start) * sizeof(ImDrawIdx)));
        start = stop;
      }
    }
  }
  glBindVertexArray(0);
  glUseProgram(0);
  // Depth testing and face culling stay off after the call, so a later pass that needs them must
  // enable them itself.
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace hl
