// The camera that draws the view: the highest depth, and among equals the one switched on last,
// so cutscene and closing-scene cameras take over and hand back the view.
#include "hl/view_camera.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace hl {
namespace {

const char* kScene = R"({"objects": [
  {"name": "VehicleCam", "components": [{"type": "Camera"}]},
  {"name": "LevelEnd", "active": false, "children": [{"name": "Camera", "components": [{"type": "Camera"}]}]},
  {"name": "Cutscene", "components": [{"type": "Camera"}]},
  {"name": "Overlay", "components": [{"type": "Camera", "depth": 5}]}
]})";

class ViewCameraTest : public test::EngineTest {
 protected:
  ViewCameraTest() {
    add_scene("Level", kScene);
    load("Level");
    cutscene().set_enabled(false);
    overlay().set_enabled(false);
  }
  Camera& cam(const std::string& path) { return *find(path).get_component<Camera>(); }
  Camera& vehicle() { return cam("VehicleCam"); }
  Camera& cutscene() { return cam("Cutscene"); }
  Camera& overlay() { return cam("Overlay"); }
  const Camera* view() { return view_.pick(*engine_); }
  ViewCamera view_;
};

TEST_F(ViewCameraTest, CameraSwitchedOnLastTakesTheViewAndGivesItBack) {
  EXPECT_EQ(view(), &vehicle());
  cutscene().set_enabled(true);
  EXPECT_EQ(view(), &cutscene());
  // The vehicle camera switched off and on again (as the level scripts do) is the newest.
  vehicle().set_enabled(false);
  EXPECT_EQ(view(), &cutscene());
  vehicle().set_enabled(true);
  EXPECT_EQ(view(), &vehicle());
  cutscene().set_enabled(false);
  EXPECT_EQ(view(), &vehicle());
}

TEST_F(ViewCameraTest, ObjectActivatedWithItsCameraTakesTheView) {
  view();
  find("LevelEnd").set_active(true);
  EXPECT_EQ(view(), &cam("LevelEnd/Camera"));
  find("LevelEnd").set_active(false);
  EXPECT_EQ(view(), &vehicle());
}

TEST_F(ViewCameraTest, HigherDepthWinsWhateverTheOrder) {
  view();
  overlay().set_enabled(true);
  view();
  cutscene().set_enabled(true);
  EXPECT_EQ(view(), &overlay());
}

TEST_F(ViewCameraTest, NoCameraNoView) {
  vehicle().set_enabled(false);
  EXPECT_EQ(view(), nullptr);
}

}  // namespace
}  // namespace hl
