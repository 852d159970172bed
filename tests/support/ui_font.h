// The UI's font as the window loads it, built once for the tests that measure text.
#pragma once

#include "ui_text.h"

namespace hl::test {

inline const ImFont& ui_font() {
  static ImFontAtlas* atlas = [] {
    auto* a = new ImFontAtlas();  // kept for the whole run, as the window keeps its own
    add_ui_font(*a);
    a->Build();
    return a;
  }();
  return *atlas->Fonts[0];
}

}  // namespace hl::test
