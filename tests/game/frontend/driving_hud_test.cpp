// What the HUD says in the shipped levels, from what the level controllers know: the target and
// objective as a level goes on, nothing while a panel or a scripted scene is up, and what a
// failure panel says happened.
#include "frontend/driving_hud.h"

#include <gtest/gtest.h>

#include "../cargo/cargo_fixture.h"
#include "../mode2/mode2_fixture.h"
#include "hl/hud.h"

namespace haulage::test {
namespace {

void expect_target(const hl::Hud& hud, const hl::GameObject& volume, const std::string& objective) {
  EXPECT_TRUE(hud.driving);
  ASSERT_TRUE(hud.has_target) << objective;
  EXPECT_EQ(hud.objective, objective);
  EXPECT_LT(glm::distance(hud.target, volume.position()), 1e-3f) << volume.path();
}

// A level's fixture that reads the HUD as the game describes it now.
template <class Level>
class WithHud : public Level {
 protected:
  hl::Hud hud() {
    hl::Hud h;
    describe_hud(*this->engine_, h);
    return h;
  }
};
using CargoHud = WithHud<CargoTest>;

TEST_F(CargoHud, TheTargetGoesFromTheGateToTheDropPointOnceTheDoorOpens) {
  store_->set_int("TotalCash", 4321);
  start_level(3, 1);  // level 4: the cargo is loaded at its end
  hl::Hud h = hud();
  EXPECT_EQ(h.coins, 4321);
  expect_target(h, find(level_path("DoorTrigger")), "Drive to the gate");
  EXPECT_LT(glm::distance(h.vehicle, vehicle().position()), 1e-4f);
  enter("DoorTrigger");
  frames(1);
  expect_target(hud(), find(level_path("EndPoint/EndTrigger")), "Pick up the cargo");
  // The end volume: the fade, then the closing scene; no driving HUD through either.
  enter("EndPoint/EndTrigger");
  frames(1);
  EXPECT_FALSE(hud().driving);
}

TEST_F(CargoHud, ALevelThatStartsLoadedIsADeliveryAndTheGeneratorComesFirst) {
  start_level(0);
  expect_target(hud(), find(level_path("EndPoint/EndTrigger")), "Deliver the cargo");
  start_level(9, 1);
  expect_target(hud(), find(level_path("GeneratorPoint/GeneratorTrigger")), "Pick up the generator");
}

TEST_F(CargoHud, PanelsHideTheDrivingHudAndTheOutcomeSaysWhatHappened) {
  start_level(1, 1);
  gameplay().Settingbtn();
  EXPECT_FALSE(hud().driving);
  gameplay().SettingPanSavebtn();
  EXPECT_TRUE(hud().driving);
  enter("WaterWest");
  frames(1);
  EXPECT_FALSE(hud().driving);
  EXPECT_EQ(hud().outcome, hl::Outcome::none) << "the wait panel comes first";
  seconds(5.5);
  hl::Hud h = hud();
  EXPECT_EQ(h.outcome, hl::Outcome::failed);
  EXPECT_EQ(h.reason, "You drove into the water.");
  ASSERT_TRUE(h.panel_title.lock());
  EXPECT_EQ(h.panel_title.lock().get(), gameplay().LvlFailPan->find_child("Title"));
  // A failure called by a button or a scenario, not by a volume, has no reason to give.
  start_level(0);
  gameplay().fail();
  seconds(5.5);
  EXPECT_EQ(hud().outcome, hl::Outcome::failed);
  EXPECT_EQ(hud().reason, "");
  // A completion pays the level's reward.
  start_level(0);
  gameplay().dely2();
  seconds(5.5);
  EXPECT_EQ(hud().outcome, hl::Outcome::completed);
  EXPECT_EQ(hud().earned, GamePlay::kLevelReward);
}

TEST(FailureReasons, EveryFailureVolumeOfEitherModeHasOne) {
  for (const char* v :
       {"L2Water", "L3Water", "L3Space", "L4T", "L5Water", "L6WaterTrigger", "Water", "Drop"}) {
    EXPECT_TRUE(PlayerScript::failure_volume(v) || std::string(v) == "Water" || std::string(v) == "Drop")
        << v;
    EXPECT_FALSE(failure_reason(v).empty()) << v;
  }
  EXPECT_EQ(failure_reason("L3Space"), "You drove off the pier.");
  EXPECT_EQ(failure_reason("Finish"), "");
}

using Mode2Hud = WithHud<Mode2Test>;

TEST_F(Mode2Hud, CheckpointsInTheirOrderThenTheFinishAndTheDropSaysSo) {
  start_level(2);
  EXPECT_FALSE(hud().driving) << "the opening plays first";
  gameplay().dealy2();
  frames(1);
  const std::string level = "Levels/L2/";
  expect_target(hud(), find(level + "Course/C1"), "Checkpoint 1 of 2");
  enter(find(level + "Course/C1"));
  frames(1);
  expect_target(hud(), find(level + "Course/C2"), "Checkpoint 2 of 2");
  enter(find(level + "Course/C2"));
  frames(1);
  expect_target(hud(), find(level + "Finish"), "Drive to the finish");
  enter(find(level + "Drop"));
  seconds(6.5);
  EXPECT_EQ(hud().outcome, hl::Outcome::failed);
  EXPECT_EQ(hud().reason, "You drove over the edge.");
}

}  // namespace
}  // namespace haulage::test
