// The vehicle's trigger routing on the shipped scene where the level scenarios cannot look:
// every finish with what it switches set the other way first, a finish of another level
// completing the level being played, and the scripted stops repeated on a second entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mode2_fixture.h"
#include "state/progress_keys.h"

namespace haulage::test {
namespace {

class Mode2Routing : public Mode2Test {
 public:
  void SetUp() override { ASSERT_EQ(settings_error_, ""); }
  // A trigger volume with `tag`, standing by itself in the scene.
  hl::GameObject& volume(const std::string& tag) {
    hl::GameObject& v = engine_->create_object("Volume");
    v.set_tag(tag);
    v.add<hl::BoxCollider>().is_trigger = true;
    return v;
  }
  float drag() { return vehicle().get_component<hl::RigidBody>()->drag; }
};

// Each finish stops the vehicle on the end pose of the level being played, whichever level the
// tag names, shows its end scene, hides what its row hides, and completes that level after the
// end scene's length. What a row may hide is shown first, so that every switch shows and so
// does every object a row leaves alone (the mini-map, Asset[18], goes only at levels 0 and 2).
TEST_F(Mode2Routing, EachFinishRunsItsRowAndCompletesTheLevelBeingPlayed) {
  struct Case {
    const char* tag;
    int frames;               // the end scene's length
    int end_scene;            // Asset index shown for that length
    std::vector<int> hidden;  // Asset indices hidden at once
    int parking;              // parking marker hidden (-1: none)
  };
  const Case cases[] = {{"L1 finsh", 1980, 3, {1, 18}, 0},
                        {"L2 finsh", 3120, 7, {1, 8, 10}, -1},
                        {"L3finsh", 1740, 13, {1, 18}, 1},
                        {"L4finsh", 2100, 16, {1}, 2}};
  const std::vector<int> may_hide = {1, 8, 10, 18};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    start_level(1);
    store_->set_int(keys::TotalCash, 0);
    store_->set_int("UnlockLevelM21", 0);
    Gameplay1& g = gameplay();
    g.dealy2();
    frames(1);
    for (int i : may_hide) g.Asset[i]->set_active(true);
    g.Asset[c.end_scene]->set_active(false);
    for (auto& p : g.parking) p->set_active(true);

    enter(volume(c.tag));
    EXPECT_FLOAT_EQ(drag(), 12.0f);
    EXPECT_EQ(vehicle().position(), g.posend[1]->position());
    EXPECT_EQ(vehicle().rotation(), g.posend[1]->rotation());
    EXPECT_TRUE(g.Asset[c.end_scene]->active_self());
    for (int i : may_hide) {
      bool hides = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
      EXPECT_EQ(g.Asset[i]->active_self(), !hides) << "Asset[" << i << "]";
    }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(g.parking[p]->active_self(), p != c.parking) << "parking " << p;

    g.Asset[1]->set_active(true);  // only level 0's end hides it a second time
    frames(c.frames - 1);
    EXPECT_TRUE(g.Asset[c.end_scene]->active_self());
    EXPECT_EQ(store_->get_int(keys::TotalCash), 0);
    frames(1);
    EXPECT_FALSE(g.Asset[c.end_scene]->active_self());
    EXPECT_EQ(g.Asset[1]->active_self(), c.tag != std::string("L1 finsh"));
    EXPECT_EQ(store_->get_int(keys::TotalCash), 500);
    EXPECT_EQ(store_->get_int("UnlockLevelM21"), 1);
    EXPECT_FALSE(store_->has_key("UnlockLevelM20"));
    EXPECT_TRUE(find("Canvas/WaitPanel").active_self());
    EXPECT_FLOAT_EQ(drag(), 12.0f);
  }
}

// Entering a scripted stop again plays the whole stop again, and gives the vehicle back again.
TEST_F(Mode2Routing, AScriptedStopEnteredAgainPlaysAgain) {
  struct Case {
    int level;
    const char* stop;
    int frames;                                       // from entry to the release
    std::function<hl::GameObject&(Gameplay1&)> pose;  // where the stop holds the vehicle
    int shown;                                        // Asset index, or -1 for panels[1]
    int frames_to_shown;
  };
  const Case cases[] = {
      {1, "Levels/L1/FlowerStop", 1440, [](Gameplay1& g) -> hl::GameObject& { return *g.posfake[0]; }, 6, 0},
      {3, "Levels/L3/PostTruckStop", 330, [](Gameplay1& g) -> hl::GameObject& { return *g.posfake[1]; }, -1,
       90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    start_level(c.level);
    Gameplay1& g = gameplay();
    g.dealy2();
    frames(1);
    hl::GameObject& stop = find(c.stop);
    auto shown = [&]() -> hl::GameObject& { return c.shown >= 0 ? *g.Asset[c.shown] : *g.panels[1]; };
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      enter(stop);
      EXPECT_FLOAT_EQ(drag(), 12.0f);
      frames(c.frames_to_shown);
      EXPECT_TRUE(shown().active_self());
      EXPECT_EQ(vehicle().position(), c.pose(g).position());
      frames(c.frames - c.frames_to_shown - 1);
      EXPECT_FLOAT_EQ(drag(), 12.0f);
      frames(1);
      EXPECT_FLOAT_EQ(drag(), 0.01f);
      EXPECT_FALSE(shown().active_self());
      engine_->trigger_exit(collider(vehicle()), collider(stop));
    }
  }
}

}  // namespace
}  // namespace haulage::test
