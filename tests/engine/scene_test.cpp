// The scene manager: loads at the end of the frame, reloads, kept objects, background loads with
// their activation gate, and copies of scene objects.
#include <gmock/gmock.h>

#include <algorithm>

#include "hl/log.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The references cover each direction a copy must handle: Template points down to its Part, at
// itself and out to Manager, and Part points back up. Manager's count of 3 differs from the
// default 0, so a reload can be told from leftover state. The order of the objects is also the
// order of their updates, which the first test spells out.
constexpr const char* kMain = R"({"objects": [
  {"name": "Manager", "components": [{"type": "Spy", "count": 3}]},
  {"name": "Keeper", "components": [{"type": "Spy", "target": "Manager"}]},
  {"name": "Template", "position": [1, 2, 3], "rotation": [0, 90, 0],
   "components": [{"type": "Spy", "target": "Template/Part", "items": ["Template", "Template/Part", "Manager"]}],
   "children": [{"name": "Part", "position": [0, 0, 1], "components": [{"type": "Spy", "target": "Template"}]}]}
]})";

class SceneTest : public SpyTest {
 protected:
  // The order of the add_scene calls is the build list: Main is 0, Second 1 and Third 2, and tests
  // load by these numbers. The frame and the take() remove Main's awake and start events.
  void SetUp() override {
    SpyTest::SetUp();
    add_scene("Main", kMain);
    add_scene("Second", R"({"objects": [{"name": "SecondMan", "components": [{"type": "Spy"}]}]})");
    add_scene("Third", R"({"objects": [{"name": "ThirdMan", "components": [{"type": "Spy"}]}]})");
    load("Main");
    frames(1);
    take();
  }
  // Runs `fn` inside Manager's next per-frame handler, then finishes that frame.
  void in_next_update(std::function<void(Spy&)> fn) {
    // The hook holds this local by reference, so it must be cleared before returning, or a later
    // Manager update would use a dead variable. The flag keeps fn to a single run. A running
    // Manager is needed: without one, fn is silently skipped.
    bool done = false;
    hook("Manager").update = [fn, &done](Spy& s) {
      if (done) return;
      done = true;
      fn(s);
    };
    frames(1);
    hook("Manager").update = nullptr;
  }
  static bool has(const std::vector<std::string>& ev, const std::string& e) {
    return std::find(ev.begin(), ev.end(), e) != ev.end();
  }
};

TEST_F(SceneTest, ALoadRequestedInAHandlerHappensAtTheEndOfTheFrame) {
  std::string during;
  in_next_update([&](Spy& s) {
    scenes::load("Second");
    // Still inside the handler that asked for the load, this records the active scene's name,
    // proving that the request changed nothing yet.
    s.record("after load in " + scenes::active_name());
  });
  auto ev = take();
  // The rest of the handler and of the frame ran in the old scene; then it was replaced.
  ASSERT_GE(ev.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(ev.begin(), ev.begin() + 5),
              ElementsAre("Manager:update", "Manager:after load in Main", "Keeper:update", "Template:update",
                          "Part:update"));
  // The new scene is built and enabled after the old one is gone, yet start is missing: it comes
  // with the first update, in the next frame.
  EXPECT_THAT(std::vector<std::string>(ev.end() - 2, ev.end()),
              ElementsAre("SecondMan:awake", "SecondMan:on_enable"));
  EXPECT_TRUE(has(ev, "Manager:on_destroy"));
  EXPECT_EQ(scenes::active_name(), "Second");
  EXPECT_EQ(scenes::active_build_index(), 1);
  EXPECT_EQ(engine_->find("Manager"), nullptr);
  frames(1);
  EXPECT_THAT(take(), ElementsAre("SecondMan:start", "SecondMan:update"));
}

TEST_F(SceneTest, TheLastLoadRequestOfAFrameWins) {
  // A request by name followed by one by index, then the reverse order below, so the result
  // depends on the order alone and not on the kind of call. Index 2 is Third.
  in_next_update([](Spy&) {
    scenes::load("Second");
    scenes::load(2);
  });
  EXPECT_EQ(scenes::active_name(), "Third");
  // The request that lost is not built at all. This take() also empties the record, so the
  // ThirdMan:awake of this first load cannot disturb the same check below.
  EXPECT_FALSE(has(take(), "SecondMan:awake"));

  hook("ThirdMan").update = [](Spy&) {
    scenes::load(2);
    scenes::load("Second");
  };
  frames(1);
  EXPECT_EQ(scenes::active_name(), "Second");
  EXPECT_FALSE(has(take(), "ThirdMan:awake"));
}

TEST_F(SceneTest, ABuildIndexOutsideTheListIsLoggedAndLoadsNothing) {
  in_next_update([](Spy&) { scenes::load(7); });
  EXPECT_TRUE(Log::contains("scene with build index 7 cannot be loaded"));
  EXPECT_EQ(scenes::active_name(), "Main");
}

TEST_F(SceneTest, LoadingTheActiveSceneAgainBuildsAFreshCopyFromItsData) {
  // A Ref turns false once its object is destroyed. A plain pointer could not show that, as the
  // new Manager might get the same address.
  Ref<GameObject> old = &find("Manager");
  // Both changes are made at run time only, so the count of 3 and the zero position found after
  // the reload can only come from the scene's data.
  spy("Manager").count = 99;
  find("Manager").local_position = {7, 7, 7};
  in_next_update([](Spy&) { scenes::load(scenes::active_build_index()); });
  auto ev = take();
  EXPECT_FALSE(old);
  EXPECT_TRUE(has(ev, "Manager:on_destroy"));
  EXPECT_TRUE(has(ev, "Manager:awake"));
  EXPECT_EQ(spy("Manager").count, 3);
  EXPECT_EQ(find("Manager").local_position, glm::vec3(0.0f));
  EXPECT_EQ(spy("Keeper").target.get(), &find("Manager"));  // references point into the new copy
  frames(1);
  EXPECT_TRUE(has(take(), "Manager:start"));
}

// Records the frame in which the wait ended. The vector is written through a pointer and must
// outlive the sequence.
Sequence note_after(std::vector<std::int64_t>* out, double seconds) {
  co_await wait(seconds);
  out->push_back(Engine::current().frame_count());
}

// The sequence and the delayed call both fall due 60 frames after begun, and two loads happen in
// between. Keeper has to run through both without being disabled, rebuilt or having its clocks
// restarted.
TEST_F(SceneTest, KeptObjectsSurviveLoadsWithTheirSequencesAndDelayedCalls) {
  Spy& keeper = spy("Keeper");
  scenes::dont_destroy_on_load(keeper.object());
  std::vector<std::int64_t> resumed;
  std::int64_t begun = engine_->frame_count();
  keeper.start_sequence(note_after(&resumed, 1.0));
  keeper.invoke("Ping", 1.0);
  in_next_update([](Spy&) { scenes::load("Second"); });
  auto ev = take();
  EXPECT_FALSE(has(ev, "Keeper:on_disable"));
  EXPECT_FALSE(has(ev, "Keeper:on_destroy"));
  EXPECT_EQ(&find("Keeper"), &keeper.object());
  EXPECT_FALSE(keeper.target);  // it pointed into the unloaded scene

  // One of the 60 frames was already used by in_next_update, so 59 remain until both waits are
  // due.
  scenes::load("Main");  // and a second load, asked between frames
  frames(60 - 1);
  ev = take();
  EXPECT_TRUE(has(ev, "Keeper:update"));
  EXPECT_TRUE(has(ev, "Keeper:Ping"));
  EXPECT_THAT(resumed, ElementsAre(begun + 60));
  // A load of Main builds its own Keeper beside the kept one; the path finds the scene's first.
  EXPECT_NE(&find("Keeper"), &keeper.object());
}

TEST_F(SceneTest, OnlyRootObjectsCanBeKept) {
  // Part has a parent, so the call logs an error and keeps nothing; Part then leaves with its
  // scene.
  scenes::dont_destroy_on_load(find("Template/Part"));
  EXPECT_TRUE(Log::contains("'Template/Part' is not a root object"));
  in_next_update([](Spy&) { scenes::load("Second"); });
  EXPECT_EQ(engine_->find("Template/Part"), nullptr);
}

TEST_F(SceneTest, BackgroundLoadRisesToExactlyNineTenthsAndHoldsUntilActivationIsAllowed) {
  auto op = scenes::load_async("Second");
  // Set before the first frame, so the load cannot activate before the gate is closed.
  op->allow_scene_activation = false;
  EXPECT_EQ(op->progress(), 0.0f);
  std::vector<float> seen;
  // The bound of 100 frames ends the loop if progress gets stuck. The comparison with 0.9f works
  // only because the value reached is exactly that float, which the check below insists on.
  for (int i = 0; i < 100 && op->progress() < 0.9f; ++i) {
    frames(1);
    seen.push_back(op->progress());
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 0.9f);
  EXPECT_GE(seen.size(), 3u) << "the background part takes several frames";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Sorted and without equal neighbours together mean strictly rising.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "progress rises every frame";
  EXPECT_GT(seen.front(), 0.0f);

  take();
  frames(120);
  EXPECT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->is_done());
  EXPECT_EQ(scenes::active_name(), "Main");
  EXPECT_TRUE(has(take(), "Manager:update"));

  op->allow_scene_activation = true;
  // Opening the gate does not switch scenes by itself; that takes the next frame, so the calling
  // code still finishes in the old scene.
  EXPECT_FALSE(op->is_done());
  frames(1);
  EXPECT_TRUE(op->is_done());
  EXPECT_EQ(scenes::active_name(), "Second");
  EXPECT_EQ(engine_->find("Manager"), nullptr);
  EXPECT_TRUE(has(take(), "SecondMan:on_enable"));
}

TEST_F(SceneTest, BackgroundLoadAllowedFromTheStartReplacesTheSceneAfterItsBackgroundPart) {
  auto op = scenes::load_async("Second");
  int n = 0;
  while (!op->is_done() && n < 100) {
    // Checked before each frame while the operation is not done: the switch of scenes and
    // is_done() must come in the same frame.
    EXPECT_EQ(scenes::active_name(), "Main");
    frames(1);
    ++n;
  }
  EXPECT_TRUE(op->is_done());
  EXPECT_GE(n, 3);
  EXPECT_EQ(scenes::active_name(), "Second");
}

// Whether the load is asked at the end of a frame or carried out at once, it replaces a
// background load still in flight: the old load never takes over later.
TEST_F(SceneTest, ALoadByNameReplacesABackgroundLoadInFlight) {
  for (bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "at once" : "end of frame");
    // The round before ended in Third, and in_next_update needs Main's Manager.
    load("Main");
    auto op = scenes::load_async("Second");
    // The background part takes at least three frames, so after two it is still in flight. The 30
    // frames below would be ample for Second to take over if it had not been dropped.
    frames(2);
    if (at_once)
      load("Third");
    else
      in_next_update([](Spy&) { scenes::load("Third"); });
    frames(30);
    EXPECT_FALSE(op->is_done());
    EXPECT_EQ(scenes::active_name(), "Third");
  }
}

TEST_F(SceneTest, BackgroundLoadOfASceneOutsideTheListIsLoggedAndNeverDone) {
  // Even for an unknown scene the call returns an operation that can be asked; it just stays not
  // done.
  auto op = scenes::load_async("Nowhere");
  frames(30);
  EXPECT_FALSE(op->is_done());
  EXPECT_TRUE(Log::contains("scene 'Nowhere' cannot be loaded: it is not in the build list"));
  EXPECT_EQ(scenes::active_name(), "Main");
}

// Where a copy's references point.
void expect_wired_into(GameObject& copy, GameObject& manager) {
  // Expects an object built from Template's data. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  Spy& s = *copy.get_component<Spy>();
  GameObject* part = copy.find_child("Part");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(s.target.get(), part);
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_EQ(s.items[0].get(), &copy);
  EXPECT_EQ(s.items[1].get(), part);
  EXPECT_EQ(s.items[2].get(), &manager) << "a reference outside the copied subtree stays";
  EXPECT_EQ(part->get_component<Spy>()->target.get(), &copy);
}

TEST_F(SceneTest, InstantiateCopiesFromSceneDataWithInnerReferencesPointingIntoTheCopy) {
  GameObject& original = find("Template");
  // The copy takes its place from where the original stands now, (5, 0, 0) and not the file's (1,
  // 2, 3), while script fields come from the data.
  original.set_position({5, 0, 0});
  spy("Template").count = 42;  // runtime state is not copied: the copy is built from data
  GameObject* copy = scenes::instantiate(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Template(Clone)");
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(engine_->find("Template(Clone)"), copy);
  EXPECT_EQ(copy->position(), glm::vec3(5, 0, 0));
  // A quarter turn about y carries +z to +x; the tolerance absorbs the rounding of the rotation.
  EXPECT_LT(glm::length(copy->rotation() * glm::vec3(0, 0, 1) - glm::vec3(1, 0, 0)), 1e-5f);
  EXPECT_EQ(copy->get_component<Spy>()->count, 0);
  expect_wired_into(*copy, find("Manager"));
  // awake and on_enable run inside the instantiate call, the parent's pair before the child's, and
  // start waits for the next frame.
  EXPECT_THAT(take(), ElementsAre("Template(Clone):awake", "Template(Clone):on_enable", "Part:awake",
                                  "Part:on_enable"));
  frames(1);
  auto ev = take();
  EXPECT_TRUE(has(ev, "Template(Clone):start"));
}

TEST_F(SceneTest, ACopyOfACopyOrOfAMovedOriginalIsWiredIntoItself) {
  GameObject* first = scenes::instantiate(find("Template"));
  ASSERT_NE(first, nullptr);
  // The file spells the reference 'Template/Part', but first is called 'Template(Clone)'. Looking
  // the path up by name would find the original's Part, so inner references must be matched within
  // the copied subtree.
  GameObject* second = scenes::instantiate(*first);
  ASSERT_NE(second, nullptr);
  expect_wired_into(*second, find("Manager"));

  // A copy of a child: its reference to the parent lies outside what is copied.
  GameObject* part = scenes::instantiate(find("Template/Part"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->parent(), nullptr);
  EXPECT_EQ(part->get_component<Spy>()->target.get(), &find("Template"));

  // Now the original's path no longer agrees with the file either. The copy still becomes a root,
  // although its original has a parent.
  find("Template").set_parent(&find("Keeper"));
  GameObject* third = scenes::instantiate(find("Keeper/Template"));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->parent(), nullptr);
  expect_wired_into(*third, find("Manager"));
}

TEST_F(SceneTest, ACopyMadeByADestroyHandlerWhileItsSceneUnloadsGoesWithTheScene) {
  add_scene("Spawner", R"({"objects": [{"name": "Dying", "components": [{"type": "Spy"}]},
                                       {"name": "Shell", "components": [{"type": "Spy"}]}]})");
  load("Spawner");
  GameObject* shell = &find("Shell");
  // Runs while the old scene is being torn down and tries both ways to add to it. The copy is
  // refused with a message, while the created object Late must be gone along with the scene.
  hook("Dying").on_destroy = [shell](Spy&) {
    scenes::instantiate(*shell);
    Engine::current().create_object("Late").add<Spy>();
  };
  frames(1);
  take();
  scenes::load("Second");
  frames(1);
  EXPECT_EQ(engine_->find("Shell(Clone)"), nullptr);
  EXPECT_TRUE(Log::contains("'Shell' cannot be copied: its scene is unloading"));
  frames(3);  // nothing of the old scene may still run
  auto ev = take();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "Shell(Clone):update"), 0);
  EXPECT_EQ(engine_->find("Late"), nullptr);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "Late:update"), 0);
  // Only SecondMan's Spy is left.
  EXPECT_EQ(engine_->scripts().size(), 1u);
}

Sequence copy_next_frame(GameObject* original, GameObject** out) {
  co_await next_frame();
  *out = scenes::instantiate(*original);
}

TEST_F(SceneTest, ACopyWhoseOuterReferenceIsGoneIsRefusedAndTheFrameGoesOn) {
  scenes::destroy(find("Manager"));
  frames(1);
  // Three sequences side by side: the first ends, the second tries the copy, the third must still run.
  Spy& keeper = spy("Keeper");
  std::vector<std::int64_t> ends;
  // Starts as a non-null pointer, so the null found later proves that the copy was tried and
  // refused, not that the sequence never got there.
  GameObject* copy = &keeper.object();
  keeper.start_sequence(note_after(&ends, 0.0));
  keeper.start_sequence(copy_next_frame(&find("Template"), &copy));
  keeper.start_sequence(note_after(&ends, 0.0));
  // A wait of zero seconds and next_frame() both resume in the following frame, so all three
  // sequences act in this one.
  std::int64_t frame = engine_->frame_count() + 1;
  frames(1);
  EXPECT_EQ(copy, nullptr);
  EXPECT_TRUE(
      Log::contains("object 'Template', field 'Spy.items': refers to 'Manager', which does not exist"));
  // Two entries, one from each side of the failed copy: the refusal stopped neither the sequence
  // before it nor the one after it.
  EXPECT_THAT(ends, ElementsAre(frame, frame));
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
  EXPECT_EQ(engine_->find("Template(Clone)"), nullptr);
}

}  // namespace
}  // namespace hl::test
