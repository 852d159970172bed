// OpenGL as each platform has it: 3.3 core through libepoxy on the desktop, WebGL2 (OpenGL ES
// 3.0) in the browser. Shaders are written once for both; link_program puts the platform's
// version line in front of them.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// OpenGL ES takes the depth range in single precision only.
inline void glDepthRange(double near_value, double far_value) {
  glDepthRangef(static_cast<GLfloat>(near_value), static_cast<GLfloat>(far_value));
}
#else
#include <epoxy/gl.h>
#endif
