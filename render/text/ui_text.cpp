/*
 * Loads the UI's font and sets text into boxes, with every measurement taken from ImGui's own font
 * metrics. draw_text_in asks fit_text for a size and wrap width, then places the lines itself so
 * that each is centred. Nothing is kept between calls.
 */
#include "ui_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

namespace hl {
namespace {

// The system's readable sans-serif, bold for small sizes on busy backgrounds.
constexpr const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// The smallest text drawn, in pixels: below it nothing reads anyway.
constexpr float kSmallestPixels = 8.0f;

glm::vec2 extent_of(const ImFont& font, float size, std::string_view text, float wrap) {
  ImVec2 e = font.CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
  return {e.x, e.y};
}

// Only spaces separate words here; runs of them give empty pieces, which are skipped.
float widest_word(const ImFont& font, float size, std::string_view text) {
  float widest = 0.0f;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start)
      widest = std::max(widest, extent_of(font, size, text.substr(start, end - start), 0.0f).x);
    start = end + 1;
  }
  return widest;
}

}  // namespace

// Takes the first listed font that exists and loads. Existence is tested first because ImGui
// asserts on a file it can't open.
ImFont* add_ui_font(ImFontAtlas& atlas, bool* fallback) {
  for (const char* f : kFonts)
    if (std::filesystem::exists(f))
      if (ImFont* font = atlas.AddFontFromFileTTF(f, kUiFontPixels)) {
        if (fallback) *fallback = false;
        return font;
      }
  if (fallback) *fallback = true;
  ImFontConfig cfg;
  cfg.SizePixels = kUiFontPixels;
  return atlas.AddFontDefault(&cfg);
}

FittedText fit_text(const ImFont& font, std::string_view text, glm::vec2 room, float size, float smallest) {
  room = glm::max(room, glm::vec2(0.0f));
  const bool words = text.find(' ') != std::string_view::npos;
  // The slack of 1% of the size, 0.2 at size 20, keeps rounding from rejecting a text that just
  // fits.
  auto fits = [&](glm::vec2 e) { return e.x <= room.x + 0.01f * size && e.y <= room.y + 0.01f * size; };
  // A text asked for below the smallest size is tried once at its own size, never enlarged.
  smallest = std::min(smallest, size);
  for (;;) {
    FittedText t{size, 0.0f, extent_of(font, size, text, 0.0f), true};
    if (fits(t.extent)) return t;
    // Wrapped only where every word fits across: a word is never broken.
    if (words && widest_word(font, size, text) <= room.x) {
      FittedText w{size, room.x, extent_of(font, size, text, room.x), true};
      if (fits(w.extent)) return w;
      // Kept so that, if this is the last size, the overflowing result is the wrapped one.
      t = w;
    }
    if (size <= smallest) {
      t.fits = false;
      return t;
    }
    // The last try is exactly `smallest`: from 12 down to 8 it goes 12, 10.8, 9.72, 8.75, 8.
    size = std::max(smallest, size * 0.9f);
  }
}

FittedText draw_text_in(ImDrawList& dl, const ImFont& font, std::string_view text, glm::vec2 lo, glm::vec2 hi,
                        float size, ImU32 colour, bool shadowed) {
  if (text.empty()) return {};
  // At least one pixel, so that a wrapped result never has wrap 0, which means one line.
  const glm::vec2 room = glm::max(hi - lo, glm::vec2(1.0f));
  FittedText t = fit_text(font, text, room, size, kSmallestPixels);
  const glm::vec2 at = glm::floor(lo + (room - t.extent) * 0.5f);
  auto* f = const_cast<ImFont*>(&font);  // ImGui takes the font by a plain pointer; it does not change it
  // The shadow fades with the text at 45% of its alpha: 255 gives 114.
  const ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(((colour >> IM_COL32_A_SHIFT) & 0xFF) * 0.45f));
  const float off = std::max(1.0f, t.size / 24.0f);
  auto line = [&](const char* b, const char* e, float y) {
    const float x =
        std::floor(lo.x + (room.x - extent_of(font, t.size, std::string_view(b, e - b), 0.0f).x) * 0.5f);
    if (shadowed) dl.AddText(f, t.size, ImVec2(x + off, y + off), shadow, b, e);
    dl.AddText(f, t.size, ImVec2(x, y), colour, b, e);
  };
  const char* s = text.data();
  const char* end = s + text.size();
  if (t.wrap <= 0.0f) {
    line(s, end, at.y);
    return t;
  }
  // Each line of a wrapped text centred on its own, broken where ImGui breaks it.
  const float scale = t.size / font.FontSize;
  float y = at.y;
  while (s < end) {
    // Moves on by at least one byte, or a width too narrow for any character would loop forever.
    const char* eol = std::max(font.CalcWordWrapPositionA(scale, s, end, t.wrap), s + 1);
    // Trailing blanks would shift the centred line to the left.
    const char* last = eol;
    while (last > s && (last[-1] == ' ' || last[-1] == '\t')) --last;
    line(s, last, y);
    y += t.size;
    s = eol;
    while (s < end && (*s == ' ' || *s == '\t')) ++s;
    // The newline that ended this line is consumed once; a second one gives an empty line.
    if (s < end && *s == '\n') ++s;
  }
  return t;
}

}  // namespace hl
