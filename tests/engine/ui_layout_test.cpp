// Where the display puts widgets and banners: anchors and dp offsets in the container's box, the
// safe area, and the density a screen gets when the platform gives none.
#include "hl/ui_layout.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace hl {
namespace {

TEST(Display, TheReferenceDensityMakesTheShortSide360Dp) {
  EXPECT_EQ(display_for({1280, 720}).size_dp(), glm::vec2(640, 360));
  EXPECT_EQ(display_for({720, 1280}).size_dp(), glm::vec2(360, 640));
  EXPECT_EQ(display_for({2532, 1170}, 3.0f).size_dp(), glm::vec2(844, 390));
  // Insets below nothing count as none; insets past the screen leave an empty safe area, not an
  // inverted one.
  Display d = display_for({1280, 720}, 0.0f, {-5, 10, 20, 30});
  EXPECT_EQ(d.safe(), (Box{{0, 10}, {620, 330}}));
  d = display_for({1280, 720}, 0.0f, {500, 0, 500, 0});
  EXPECT_TRUE(d.safe().empty());
  EXPECT_LE(d.safe().lo.x, d.safe().hi.x);
}

const char* kScene = R"({"objects": [
  {"name": "Fill", "components": [{"type": "Image"}]},
  {"name": "Middle", "components": [{"type": "Button", "anchor": [0.5, 0.5, 0.5, 0.5], "offset": [-60, -20, 60, 20]}]},
  {"name": "Corner", "components": [{"type": "Text", "anchor": [1, 1, 1, 1], "offset": [-108, -44, -8, -8]}]},
  {"name": "Backdrop", "components": [{"type": "Image", "area": "screen"}], "children": [
    {"name": "Inside", "components": [{"type": "Text", "anchor": [0, 0, 0.5, 1]}]}]},
  {"name": "Dialog", "components": [{"type": "Image", "anchor": [0.5, 0.5, 0.5, 0.5], "offset": [-100, -50, 100, 50]}],
   "children": [
    {"name": "Group", "children": [
      {"name": "Ok", "components": [{"type": "Button", "anchor": [0.5, 1, 0.5, 1], "offset": [-40, -40, 40, -8]}]}]},
    {"name": "Safe", "components": [{"type": "Text", "area": "safe", "anchor": [0, 0, 0, 0], "offset": [0, 0, 10, 10]}]},
    {"name": "Inverted", "components": [{"type": "Text", "offset": [50, 0, -200, 0]}]}]}
]})";

class WidgetLayout : public test::EngineTest {
 protected:
  WidgetLayout() {
    add_scene("Ui", kScene);
    load("Ui");
  }
  Box at(const std::string& path, const Display& d) {
    return layout_box(*find(path).get_component<Widget>(), d);
  }
};

TEST_F(WidgetLayout, WidgetsSitAtTheirAnchorsInTheirContainersBox) {
  // 640x360 dp with a notch of 40 dp at the left and 20 dp of home indicator below.
  const Display d = display_for({1280, 720}, 0.0f, {40, 0, 0, 20});
  struct Row {
    const char* path;
    Box box;
  };
  const Row rows[] = {
      {"Fill", {{40, 0}, {640, 340}}},                // no widget above it: the safe area
      {"Middle", {{280, 150}, {400, 190}}},           // 120x40 dp at the safe area's middle
      {"Corner", {{532, 296}, {632, 332}}},           // 8 dp in from the safe bottom-right corner
      {"Backdrop", {{0, 0}, {640, 360}}},             // the whole screen, under the notch too
      {"Backdrop/Inside", {{40, 0}, {340, 340}}},     // its contents keep to the safe area
      {"Dialog/Group/Ok", {{300, 180}, {380, 212}}},  // in the dialog, through an object without a widget
      {"Dialog/Safe", {{40, 0}, {50, 10}}},           // the safe area, whatever its parent
      {"Dialog/Inverted", {{290, 120}, {290, 220}}},  // edges crossed: no width, not a negative one
  };
  for (const Row& r : rows) EXPECT_EQ(at(r.path, d), r.box) << r.path;
}

TEST_F(WidgetLayout, ABoxKeepsItsDpSizeAtAnyDensity) {
  for (float density : {1.0f, 2.0f, 3.5f}) {
    const Display d = display_for(glm::vec2(640, 360) * density, density);
    EXPECT_EQ(at("Middle", d), (Box{{260, 160}, {380, 200}})) << density;
    EXPECT_EQ(at("Middle", d).size() * d.pixels_per_dp, glm::vec2(120, 40) * density);
  }
}

TEST(BannerBox, BannersSitInTheSafeAreaCornersAtTheirDpSize) {
  const Display d = display_for({2532, 1170}, 3.0f, {47, 0, 47, 21});  // 844x390 dp
  using P = ads::AdPosition;
  EXPECT_EQ(banner_box(ads::AdSize::banner(), P::TopLeft, d), (Box{{47, 0}, {367, 50}}));
  EXPECT_EQ(banner_box(ads::AdSize::banner(), P::TopRight, d), (Box{{477, 0}, {797, 50}}));
  EXPECT_EQ(banner_box(ads::AdSize::medium_rectangle(), P::BottomLeft, d), (Box{{47, 119}, {347, 369}}));
  EXPECT_EQ(banner_box(ads::AdSize::banner(), P::Bottom, d), (Box{{262, 319}, {582, 369}}));
  // A full-width size takes the safe width; one too big for the screen is cut to it.
  EXPECT_EQ(banner_box({ads::AdSize::full_width, 60, true}, P::Top, d), (Box{{47, 0}, {797, 60}}));
  EXPECT_EQ(banner_box({1000, 500, false}, P::Center, d), (Box{{47, 0}, {797, 369}}));
}

TEST(LabelBox, ALabelTakesItsPartOfTheButtonLessAMargin) {
  Button b;
  EXPECT_EQ(label_box(b, {{0, 0}, {100, 40}}), (Box{{6, 3}, {94, 37}}));
  b.label_anchor = {0, 0.5f, 1, 1};
  EXPECT_EQ(label_box(b, {{0, 0}, {100, 40}}), (Box{{6, 23}, {94, 37}}));
  // A tiny box keeps a quarter of itself as margin at most, and never turns inside out.
  EXPECT_EQ(label_box(b, {{0, 0}, {8, 4}}), (Box{{2, 2.5f}, {6, 3.5f}}));
}

}  // namespace
}  // namespace hl
