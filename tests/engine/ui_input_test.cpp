// The scenes' widgets under a pointer: what a press reaches, click on release over the same
// button, sliders following a drag.
#include "hl/ui_input.h"

#include <gtest/gtest.h>

#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace hl {

// Sends presses, moves and releases to a small menu scene and checks which script methods they end
// up calling. The scene names its handlers by script and method, and UiSpy is registered under
// those names to record each argument in order. The pointer remembers what is held from down to
// up, so a test's calls depend on their order.
class UiSpy : public Script {
 public:
  const char* type_name() const override { return "UiSpy"; }
  void Clicked(int which) { clicks.push_back(which); }
  void Moved(float v) { values.push_back(v); }
  std::vector<int> clicks;
  std::vector<float> values;
};
// These strings must match the "script" and "method" entries in kScene.
HAULAGE_REGISTER(UiSpy, t) { t.method("Clicked", &UiSpy::Clicked).method("Moved", &UiSpy::Moved); }

namespace {

// Caption has the same anchors as Play and comes after it, so it lies on top. Locked passes 2
// where Play passes 1, so a click that got through to it would be recognisable. Panel covers the
// screen once a test activates it.
const char* kScene = R"({"objects": [
  {"name": "Manager", "components": [{"type": "UiSpy"}]},
  {"name": "Canvas", "children": [
    {"name": "Play", "components": [{"type": "Button", "anchor": [0.1, 0.1, 0.3, 0.2],
      "on_click": [{"target": "Manager", "script": "UiSpy", "method": "Clicked", "arg": 1}]}],
     "children": [{"name": "Label", "components": [{"type": "Image", "anchor": [0.1, 0.2, 0.6, 0.7]}]}]},
    {"name": "Locked", "components": [{"type": "Button", "anchor": [0.5, 0.1, 0.7, 0.2], "interactable": false,
      "on_click": [{"target": "Manager", "script": "UiSpy", "method": "Clicked", "arg": 2}]}]},
    {"name": "Caption", "components": [{"type": "Text", "text": "over the button", "anchor": [0.1, 0.1, 0.3, 0.2]}]},
    {"name": "Music", "components": [{"type": "Slider", "anchor": [0, 0, 0, 0], "offset": [100, 200, 300, 220],
      "value": 0.5, "on_value_changed": {"target": "Manager", "script": "UiSpy", "method": "Moved"}}]},
    {"name": "Panel", "active": false, "components": [{"type": "Image", "area": "screen"}]}]}
]})";

class UiInputTest : public test::EngineTest {
 protected:
  UiInputTest() {
    add_scene("Menu", kScene);
    load("Menu");
    spy_ = &script<UiSpy>("Manager");
  }
  void click(glm::vec2 p) {
    ui_.down(*engine_, p, display_);
    ui_.up(*engine_, p, display_);
  }
  // A point given in dp, in screen fractions.
  glm::vec2 at_dp(float x, float y) const { return glm::vec2(x, y) / display_.size_dp(); }
  // With this size at_dp(155, 210) is 155/640 by 210/360, about (0.242, 0.583).
  Display display_ = display_for({1280.0f, 720.0f});  // 640x360 dp
  UiPointer ui_;
  UiSpy* spy_ = nullptr;
};

TEST_F(UiInputTest, DrawOrderIsSceneOrderParentsFirst) {
  std::vector<Widget*> w;
  // Panel is missing from the expected names because it is inactive.
  widgets_in_draw_order(*engine_, w);
  std::vector<std::string> names;
  for (Widget* x : w) names.push_back(x->object().name());
  EXPECT_EQ(names, (std::vector<std::string>{"Play", "Label", "Locked", "Caption", "Music"}));
}

TEST_F(UiInputTest, ClickReachesTheButtonThroughItsChildAndTheTextAboveIt) {
  // Play spans 0.1 to 0.3 across and 0.1 to 0.2 down, which puts Label at 0.12 to 0.22 and 0.12 to
  // 0.17. The second point, at 0.29, is therefore beside the label.
  click({0.15f, 0.13f});  // on the label image, a child of the button, under the caption text
  EXPECT_EQ(spy_->clicks, std::vector<int>{1});
  click({0.29f, 0.19f});  // on the button itself
  EXPECT_EQ(spy_->clicks, (std::vector<int>{1, 1}));
}

TEST_F(UiInputTest, ReleasingElsewhereOrOnAButtonThatIsNotInteractableClicksNothing) {
  // The press is on Play and the release over Locked; the clicks after it land on Locked and on
  // empty screen.
  ui_.down(*engine_, {0.15f, 0.15f}, display_);
  ui_.up(*engine_, {0.6f, 0.15f}, display_);
  click({0.6f, 0.15f});
  click({0.9f, 0.9f});
  EXPECT_TRUE(spy_->clicks.empty());
}

TEST_F(UiInputTest, APanelInFrontSwallowsThePress) {
  // Panel is the last child, so it is in front, and it takes the press although it has no handler.
  find("Canvas/Panel").set_active(true);
  click({0.15f, 0.15f});
  EXPECT_TRUE(spy_->clicks.empty());
  EXPECT_EQ(press_target(*engine_, {0.15f, 0.15f}, display_), nullptr);
}

TEST_F(UiInputTest, SliderFollowsTheDragAcrossItsTrack) {
  // 200 dp long and 20 high: the knob's centre travels from 110 to 290 dp.
  ui_.down(*engine_, at_dp(155, 210), display_);
  ui_.move(*engine_, at_dp(245, 210), display_);
  ui_.move(*engine_, {0.9f, 0.9f}, display_);  // past its end: clamped, still held
  ui_.up(*engine_, {0.9f, 0.9f}, display_);
  ui_.move(*engine_, at_dp(120, 210), display_);  // released: no longer follows
  // The press itself sets a value: (155 - 110) / 180 = 0.25. The moves give (245 - 110) / 180 =
  // 0.75 and the clamped 1, and neither the release nor the move after it adds a fourth.
  ASSERT_EQ(spy_->values.size(), 3u);
  EXPECT_NEAR(spy_->values[0], 0.25f, 1e-5f);
  EXPECT_NEAR(spy_->values[1], 0.75f, 1e-5f);
  EXPECT_NEAR(spy_->values[2], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(find("Canvas/Music").get_component<Slider>()->value(), 1.0f);
}

TEST_F(UiInputTest, ButtonDestroyedWhileHeldIsForgotten) {
  ui_.down(*engine_, {0.15f, 0.15f}, display_);
  EXPECT_NE(ui_.held_button(), nullptr);
  scenes::destroy(find("Canvas/Play"));
  frames(1);
  EXPECT_EQ(ui_.held_button(), nullptr);
  // This is the spot of the press, so it would count as a click if the button were still held.
  ui_.up(*engine_, {0.15f, 0.15f}, display_);
  EXPECT_TRUE(spy_->clicks.empty());
}

}  // namespace
}  // namespace hl
