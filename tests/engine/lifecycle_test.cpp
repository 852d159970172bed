// When scripts are woken, enabled, started, updated, disabled and destroyed.
#include <gmock/gmock.h>

#include <algorithm>

#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the exact order of script handlers by loading a small scene whose Spy scripts record
// events as "Object:handler". The usual pattern is to load, call take() to discard the events so
// far, change something or run frames, then compare what the next take() returns. The scene covers
// the starting states: an active parent and child, an inactive parent with a child, and a disabled
// script on an active object. That last script also refers to Root, so a test can see the
// reference go empty.
constexpr const char* kScene = R"({"objects": [
  {"name": "Root", "components": [{"type": "Spy"}],
   "children": [{"name": "Child", "components": [{"type": "Spy"}]}]},
  {"name": "Off", "active": false, "components": [{"type": "Spy"}],
   "children": [{"name": "OffKid", "components": [{"type": "Spy"}]}]},
  {"name": "Dis", "components": [{"type": "Spy", "enabled": false, "target": "Root"}]}
]})";

class LifecycleTest : public SpyTest {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    add_scene("Main", kScene);
    add_scene("Other", R"({"objects": [{"name": "Fresh", "components": [{"type": "Spy"}]}]})");
  }
  // The colon is part of the prefix, so asking for "Off" does not match "OffKid:awake".
  bool mentions(const std::vector<std::string>& ev, const std::string& object) {
    return std::any_of(ev.begin(), ev.end(),
                       [&](const std::string& e) { return e.rfind(object + ":", 0) == 0; });
  }
};

TEST_F(LifecycleTest, SceneLoadWakesAndEnablesActiveScriptsAtOnceTopDownWithoutStarting) {
  load("Main");
  // The disabled script is woken but not enabled; the inactive subtree is left alone.
  EXPECT_THAT(take(),
              ElementsAre("Root:awake", "Root:on_enable", "Child:awake", "Child:on_enable", "Dis:awake"));
}

TEST_F(LifecycleTest, StartRunsOnceAtTheBeginningOfTheFirstFrameBeforeAnyUpdate) {
  load("Main");
  take();
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Root:start", "Child:start", "Root:update", "Child:update"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Root:update", "Child:update"));

  // Disabling and enabling again does not start it a second time.
  spy("Root").set_enabled(false);
  spy("Root").set_enabled(true);
  // No frame has run since the two calls, so both handlers must have run inside set_enabled.
  EXPECT_THAT(take(), ElementsAre("Root:on_disable", "Root:on_enable"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Root:update", "Child:update"));
}

TEST_F(LifecycleTest, ActivationEnablesScriptsInPlaceAndTheyStartNextFrame) {
  load("Main");
  frames(1);
  hook("Root").update = [&](Spy& s) {
    // Limits the activation to the second frame. The hook stays in place, so without this check
    // the third frame would record "after activation" again.
    if (engine_->frame_count() != 2) return;
    find("Off").set_active(true);
    s.record("after activation");
  };
  take();
  frames(1);
  // The handlers ran inside set_active; the new scripts neither start nor update this frame.
  EXPECT_THAT(take(), ElementsAre("Root:update", "Off:awake", "Off:on_enable", "OffKid:awake",
                                  "OffKid:on_enable", "Root:after activation", "Child:update"));
  frames(1);
  // Both new scripts start before Root updates, although their own updates come after those of
  // Root and Child.
  EXPECT_THAT(take(), ElementsAre("Off:start", "OffKid:start", "Root:update", "Child:update", "Off:update",
                                  "OffKid:update"));
}

TEST_F(LifecycleTest, ScriptsOnInactiveObjectsNeverStartUntilActivated) {
  load("Main");
  frames(30);
  auto ev = take();
  EXPECT_FALSE(mentions(ev, "Off"));
  EXPECT_FALSE(mentions(ev, "OffKid"));
  // Only the start is looked for here: the events of the load were not drained, so "Dis:awake" is
  // rightly among them.
  EXPECT_FALSE(std::count(ev.begin(), ev.end(), "Dis:start"));

  // A child switched on under an inactive parent stays dormant too.
  find("Off/OffKid").set_active(false);
  find("Off/OffKid").set_active(true);
  frames(1);
  EXPECT_FALSE(mentions(take(), "OffKid"));

  // OffKid's own flag was left on above, so activating the parent is enough to wake it.
  find("Off").set_active(true);
  EXPECT_THAT(take(), ElementsAre("Off:awake", "Off:on_enable", "OffKid:awake", "OffKid:on_enable"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Off:start", "OffKid:start", "Root:update", "Child:update", "Off:update",
                                  "OffKid:update"));
}

TEST_F(LifecycleTest, ADisabledScriptStartsInTheFrameAfterItIsFirstEnabled) {
  load("Main");
  frames(5);
  // Enabled and disabled again between two frames: it does not start.
  spy("Dis").set_enabled(true);
  spy("Dis").set_enabled(false);
  // Discards the on_enable and on_disable that the two calls produced, so anything from Dis after
  // this would be an unwanted start or update.
  take();
  frames(3);
  EXPECT_FALSE(mentions(take(), "Dis"));

  spy("Dis").set_enabled(true);
  EXPECT_THAT(take(), ElementsAre("Dis:on_enable"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Dis:start", "Root:update", "Child:update", "Dis:update"));
}

TEST_F(LifecycleTest, ScriptAddedToALiveObjectJoinsAtOnce) {
  load("Main");
  frames(1);
  take();
  find("Root").add<Spy>();
  EXPECT_THAT(take(), ElementsAre("Root:awake", "Root:on_enable"));
  frames(1);
  // The object now carries two scripts that record under the same name: Root:update appears twice,
  // once for each, and the single Root:start belongs to the added one.
  EXPECT_THAT(take(), ElementsAre("Root:start", "Root:update", "Child:update", "Root:update"));
}

TEST_F(LifecycleTest, UpdateRunsOnlyForActiveEnabledStartedScripts) {
  load("Main");
  frames(1);
  spy("Root/Child").set_enabled(false);
  take();
  frames(2);
  EXPECT_THAT(take(), ElementsAre("Root:update", "Root:update"));

  spy("Root/Child").set_enabled(true);
  // The child's script is enabled again but its parent is now inactive, so neither script may
  // update.
  find("Root").set_active(false);
  take();
  frames(2);
  EXPECT_THAT(take(), IsEmpty());

  find("Root").set_active(true);
  take();
  frames(1);
  // No start events appear: both scripts started in the first frame, and reactivation does not
  // repeat that.
  EXPECT_THAT(take(), ElementsAre("Root:update", "Child:update"));
}

TEST_F(LifecycleTest, DisableHandlersRunWhenTheObjectLeavesTheActiveStateOrTheScriptIsDisabled) {
  load("Main");
  frames(1);
  take();
  find("Root").set_active(false);
  EXPECT_THAT(take(), ElementsAre("Root:on_disable", "Child:on_disable"));

  // Neither an object under an inactive parent nor a disabled script hears anything more.
  find("Root/Child").set_active(false);
  find("Dis").set_active(false);
  spy("Root").set_enabled(false);
  EXPECT_THAT(take(), IsEmpty());

  // Enabling a script on an inactive object records nothing by itself. Its on_enable comes with
  // the activation on the next line, and Child stays silent because its own flag was switched off
  // above.
  spy("Root").set_enabled(true);
  find("Root").set_active(true);
  EXPECT_THAT(take(), ElementsAre("Root:on_enable"));
  spy("Root").set_enabled(false);
  EXPECT_THAT(take(), ElementsAre("Root:on_disable"));
}

TEST_F(LifecycleTest, DestroyHappensAtTheEndOfTheFrameWithDisableBeforeDestroyHandlers) {
  load("Main");
  frames(1);
  hook("Root").update = [&](Spy& s) {
    // The request is made in the middle of Root's update, so the event recorded after it shows
    // that the object outlives the call.
    scenes::destroy(s.object());
    s.record("after destroy");
  };
  take();
  frames(1);
  auto ev = take();
  // The rest of the frame ran with the object still there.
  ASSERT_GE(ev.size(), 7u);
  // The first five events have a fixed order: the rest of the frame's updates, then both disables.
  // The two destroy events must follow them, in either order.
  EXPECT_THAT(std::vector<std::string>(ev.begin(), ev.begin() + 5),
              ElementsAre("Root:update", "Root:after destroy", "Child:update", "Root:on_disable",
                          "Child:on_disable"));
  EXPECT_THAT(std::vector<std::string>(ev.begin() + 5, ev.end()),
              ::testing::UnorderedElementsAre("Root:on_destroy", "Child:on_destroy"));
  EXPECT_EQ(engine_->find("Root"), nullptr);
  EXPECT_FALSE(spy("Dis").target);  // a reference to a destroyed object reads empty
  frames(1);
  EXPECT_THAT(take(), IsEmpty());
}

TEST_F(LifecycleTest, DestroyingAnInactiveObjectRunsOnlyItsDestroyHandlers) {
  load("Main");
  frames(1);
  find("Root").set_active(false);
  // Drains the on_disable events of the deactivation, so a second round of them at destruction
  // would show up below.
  take();
  scenes::destroy(find("Root"));
  frames(1);
  EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Root:on_destroy", "Child:on_destroy"));
}

TEST_F(LifecycleTest, UnloadDisablesThenDestroysAndNeverTouchesScriptsThatNeverWoke) {
  load("Main");
  frames(1);
  take();
  load("Other");
  auto ev = take();
  // Seven is 2 disables, 3 destroys and 2 events from the new scene. An ASSERT is needed because
  // the slices below index into the list.
  ASSERT_EQ(ev.size(), 7u) << ::testing::PrintToString(ev);
  EXPECT_THAT(std::vector<std::string>(ev.begin(), ev.begin() + 2),
              ElementsAre("Root:on_disable", "Child:on_disable"));
  // Dis was woken but never enabled, so it is destroyed without a disable. Off and OffKid never
  // woke and record nothing.
  EXPECT_THAT(std::vector<std::string>(ev.begin() + 2, ev.begin() + 5),
              ::testing::UnorderedElementsAre("Root:on_destroy", "Child:on_destroy", "Dis:on_destroy"));
  EXPECT_THAT(std::vector<std::string>(ev.begin() + 5, ev.end()),
              ElementsAre("Fresh:awake", "Fresh:on_enable"));
}

}  // namespace
}  // namespace hl::test
