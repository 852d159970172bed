// OpenGL as each platform has it: 3.3 core through libepoxy on the desktop, WebGL2 (OpenGL ES
// 3.0) in the browser. Shaders are written once for both; link_program puts the platform's
// version line in front of them.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
