// A shader program from the sources of its two stages, for the renderers of the view and the UI.
#pragma once

#include "gl_api.h"

#include <string>

namespace hl {

// Compiles and links both stages, each after the platform's version line (gl_api.h); 0 with `error` set (the compiler's log) if either fails.
GLuint link_program(const char* vertex, const char* fragment, std::string& error);

}  // namespace hl
