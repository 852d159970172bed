// The UI's text: its font, and fitting a text in a box. Dear ImGui's core only (no window, no
// OpenGL), so that tests can measure what the window would draw.
#pragma once

#include <imgui.h>

#include <glm/glm.hpp>
#include <string_view>

namespace hl {

// The size the font's glyphs are rasterised at, in pixels; text at any size is scaled from it.
inline constexpr float kUiFontPixels = 48.0f;

// Adds the UI's font to `atlas`: DejaVu Sans Bold (fonts-dejavu-core), or, when it is not
// installed, Dear ImGui's built-in font (then `fallback` is set). Never null.
ImFont* add_ui_font(ImFontAtlas& atlas, bool* fallback = nullptr);

// How a text is set in a box: its size, the width it is wrapped at (0: one line) and the extent
// it takes. `fits` is false when even the smallest size overflows the box.
struct FittedText {
  float size = 0.0f;
  float wrap = 0.0f;
  glm::vec2 extent{0.0f};
  bool fits = true;
};

// On one line at `size` when it fits in `room`; else broken between words (never inside a word)
// when that fits; else the same a tenth smaller each time, down to `smallest`. Any unit will do
// for `room`, `size` and `smallest`, as long as it is the same for all three.
[[nodiscard]] FittedText fit_text(const ImFont& font, std::string_view text, glm::vec2 room, float size,
                                  float smallest);

// Draws `text` fitted in the box from `lo` to `hi` (pixels), centred; with `shadowed`, over a soft
// shadow so that it reads on any background. Returns how it was set.
FittedText draw_text_in(ImDrawList& dl, const ImFont& font, std::string_view text, glm::vec2 lo, glm::vec2 hi,
                        float size, ImU32 colour, bool shadowed = false);

}  // namespace hl
