// Text set in a box with the UI's font: on one line when it fits, else broken between words, else
// smaller; never broken inside a word.
#include "ui_text.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "support/ui_font.h"

namespace hl {
namespace {

float width_of(std::string_view text, float size) {
  const ImFont& f = test::ui_font();
  return f.CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

TEST(FitText, OneLineWhenItFitsElseBetweenWordsElseSmaller) {
  const ImFont& font = test::ui_font();
  const float one_line = width_of("Checkpoint run", 20.0f);
  const float word = width_of("Checkpoint", 20.0f);
  struct Case {
    const char* what;
    glm::vec2 room;
    float size, wrap;  // what it is set at: the size, the wrap width (0: one line)
    bool fits;
  };
  const Case cases[] = {
      {"room for one line", {one_line + 2, 24}, 20, 0, true},
      {"two lines' room, narrower than the line", {word + 2, 48}, 20, word + 2, true},
      // Too narrow for its longest word: smaller, never "Checkp" / "oint run".
      {"narrower than a word", {word * 0.8f, 48}, 0, 0, true},
      {"nowhere near room enough", {word * 0.2f, 6}, 8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FittedText t = fit_text(font, "Checkpoint run", c.room, 20.0f, 8.0f);
    EXPECT_EQ(t.fits, c.fits);
    if (c.size > 0) {
      EXPECT_FLOAT_EQ(t.size, c.size);
    }
    if (c.size > 0 && c.fits) {
      EXPECT_FLOAT_EQ(t.wrap, c.wrap);
    }
    if (!c.fits) continue;
    EXPECT_LE(t.extent.x, c.room.x + 0.5f);
    EXPECT_LE(t.extent.y, c.room.y + 0.5f);
    EXPECT_LE(width_of("Checkpoint", t.size), c.room.x + 0.5f) << "a word broken at " << t.size;
  }
}

TEST(FitText, ASingleLongWordShrinksInsteadOfBreaking) {
  const ImFont& font = test::ui_font();
  const float word = width_of("Unbreakable", 24.0f);
  FittedText t = fit_text(font, "Unbreakable", {word * 0.6f, 200}, 24.0f, 4.0f);
  EXPECT_TRUE(t.fits);
  EXPECT_EQ(t.wrap, 0.0f);
  EXPECT_LT(t.size, 24.0f * 0.6f + 0.5f);
  EXPECT_GT(t.size, 24.0f * 0.6f * 0.85f);  // no smaller than the steps need
}

}  // namespace
}  // namespace hl
