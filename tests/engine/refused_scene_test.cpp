// A scene refused halfway through building a root must release every script it created, so
// nothing of it is ever run or touched again (found by the scene fuzzer).
#include "frontend/camerascript.h"
#include "support/engine_fixture.h"

namespace {

class RefusedSceneTest : public hl::test::EngineTest {};

TEST_F(RefusedSceneTest, HalfBuiltRootLeavesNoLiveScripts) {
  add_scene("Good", R"({"objects": [{"name": "A", "components": [{"type": "camerascript"}]}]})");
  add_scene("Bad", R"({"objects": [
    {"name": "Root", "components": [{"type": "camerascript"}],
     "children": [{"name": "Child", "components": [{"type": "camerascript", "nonsense": 1}]}]}]})");
  load("Good");
  const auto live = engine_->scripts().size();
  std::string err = engine_->load_scene_now("Bad").error();
  EXPECT_NE(err.find("Bad.json: object 'Root/Child', field 'camerascript.nonsense'"), std::string::npos)
      << err;
  EXPECT_EQ(engine_->scripts().size(), live);
  EXPECT_EQ(engine_->active_scene()->name, "Good");
  frames(3);
  load("Good");
  frames(3);
}

TEST_F(RefusedSceneTest, CopyReferencesPointIntoTheCopy) {
  add_scene("S", R"({"objects": [
    {"name": "Tmpl", "components": [{"type": "ArrowScript", "Arrow1": "Tmpl/A1", "Arrow2": "Tmpl/A2",
      "Arrow3": "Tmpl/A3", "Arrow4": "Tmpl/A4"}],
     "children": [{"name": "A1"}, {"name": "A2"}, {"name": "A3"}, {"name": "A4"}]}]})");
  load("S");
  frames(1);  // the original starts blinking now
  const auto live = engine_->scripts().size();
  hl::GameObject* copy = engine_->instantiate(find("Tmpl"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(engine_->scripts().size(), live + 1);
  frames(30);  // the original has switched pairs; the copy, a frame younger, not yet
  EXPECT_FALSE(find("Tmpl/A1").active_self());
  EXPECT_TRUE(copy->find_child("A1")->active_self());
  EXPECT_FALSE(copy->find_child("A3")->active_self());
}

}  // namespace
