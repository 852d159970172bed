/*
 * Turns two GLSL sources into a linked OpenGL program: each stage is compiled behind the
 * platform's header, and the first step that fails ends the work, frees what was made so far and
 * returns 0 with a message.
 */
#include "gl_program.h"

namespace hl {
namespace {

// The version line, and on OpenGL ES the default precision that desktop GLSL does not need.
#ifdef __EMSCRIPTEN__
constexpr const char* kHeader = "#version 300 es\nprecision highp float;\n";
#else
constexpr const char* kHeader = "#version 330 core\n";
#endif

GLuint compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  // OpenGL joins both strings into one source, so the version line comes first, as GLSL requires.
  const char* parts[] = {kHeader, source};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  char log[1024] = {0};
  glGetShaderInfoLog(s, sizeof log, nullptr, log);
  error = std::string("shader did not compile: ") + log;
  glDeleteShader(s);
  return 0;
}

}  // namespace

GLuint link_program(const char* vertex, const char* fragment, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Shaders still attached are only flagged here and go when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "shaders did not link";
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace hl
