// Mode-2 flows that leave the level or that a scenario cannot reach: what each button of the
// shipped scene runs, home and next into the main menu, the next-level decision with the level
// number of its final step, a level without an opening, stray tags, and faults of the scene or
// the store that must stay contained.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "mode2_fixture.h"
#include "state/progress_keys.h"

namespace haulage::test {
namespace {

// Brings up the button at `path` with everything above it, and presses it as a player would.
void press(hl::GameObject& button) {
  for (hl::GameObject* p = &button; p; p = p->parent()) p->set_active(true);
  ASSERT_TRUE(button.get_component<hl::Button>()->press()) << button.path();
}

class Mode2Flow : public Mode2Test {
 public:
  void SetUp() override { ASSERT_EQ(settings_error_, ""); }
  bool reloaded() { return !old_controller_; }
  void remember_controller() { old_controller_ = &find("GameManager"); }
  hl::Ref<hl::GameObject> old_controller_;
};

TEST_F(Mode2Flow, EachButtonRunsItsHandler) {
  struct Case {
    const char* button;
    std::function<bool(Mode2Flow&)> holds;  // 6.1 s after the press
    std::function<void(Mode2Flow&)> before = nullptr;
  };
  auto in_menu = [](Mode2Flow& t) { return t.scene_name() == "MainMenu"; };
  auto same_level_again = [](Mode2Flow& t) {
    return t.scene_name() == "Gameplay" && t.reloaded() && selection::LevelSelection1::LevelNo == 0;
  };
  auto scheme = [](int code) {
    return [code](Mode2Flow& t) {
      return t.store_->get_int(keys::MyControl) == code &&
             hl::DrivingController::mobile_input_scheme() == code;
    };
  };
  const std::vector<Case> cases = {
      {"Canvas/SkipIntro", [](Mode2Flow& t) { return t.vehicle().active_self(); }},
      {"Canvas/DriveControls/Pause", [](Mode2Flow& t) { return t.find("Canvas/PausePanel").active_self(); }},
      {"Canvas/LevelComplete/Next",
       [](Mode2Flow& t) { return t.reloaded() && selection::LevelSelection1::LevelNo == 1; }},
      {"Canvas/LevelComplete/Home", in_menu},
      {"Canvas/LevelComplete/Restart", same_level_again},
      {"Canvas/PausePanel/Resume",
       [](Mode2Flow& t) {
         return !t.find("Canvas/PausePanel").active_self() && hl::time::time_scale() == 1.0f;
       },
       [](Mode2Flow&) { hl::time::set_time_scale(0.5f); }},
      {"Canvas/PausePanel/Home", in_menu},
      {"Canvas/PausePanel/Restart", same_level_again},
      {"Canvas/PausePanel/Steering", scheme(0),
       [](Mode2Flow&) { hl::DrivingController::set_mobile_input_scheme(2); }},
      {"Canvas/PausePanel/Touch", scheme(1)},
      {"Canvas/PausePanel/Tilt", scheme(2)},
      {"Canvas/LevelFailed/Restart", same_level_again},
      {"Canvas/LevelFailed/Home", in_menu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    start_level(0);
    remember_controller();
    store_->set_int(keys::MyControl, 7);
    vehicle().get_component<hl::RigidBody>()->drag = 5.0f;
    gameplay().Horn->play();
    if (c.before) c.before(*this);
    press(find(c.button));
    if (c.button == std::string("Canvas/PausePanel/Resume")) {
      EXPECT_TRUE(c.holds(*this));  // at once
      continue;
    }
    seconds(6.1);
    EXPECT_TRUE(c.holds(*this));
  }
}

// Brake and horn act while held: one handler as the pointer goes down, one as it is released.
TEST_F(Mode2Flow, BrakeAndHornActWhileHeld) {
  start_level(0);
  for (hl::GameObject* p = &find("Canvas/DriveControls"); p; p = p->parent()) p->set_active(true);
  auto& brake = *find("Canvas/DriveControls/Brake").get_component<hl::Button>();
  auto& horn = *find("Canvas/DriveControls/Horn").get_component<hl::Button>();
  auto drag = [&] { return vehicle().get_component<hl::RigidBody>()->drag; };
  vehicle().get_component<hl::RigidBody>()->drag = 5.0f;
  ASSERT_TRUE(brake.pointer_down());
  EXPECT_FLOAT_EQ(drag(), 1.0f);
  ASSERT_TRUE(brake.pointer_up());
  EXPECT_FLOAT_EQ(drag(), 0.01f);
  ASSERT_TRUE(horn.pointer_down());
  seconds(3);
  EXPECT_TRUE(gameplay().Horn->is_playing());
  ASSERT_TRUE(horn.pointer_up());
  EXPECT_FALSE(gameplay().Horn->is_playing());
}

// The horn held down as a finish or the flower stop takes the driving controls away: the
// release can no longer reach its button, and the sound stops with the controls instead of
// sounding on through the end scene or the stop.
TEST_F(Mode2Flow, AHornHeldWhenTheControlsGoStopsWithThem) {
  struct Case {
    int level;
    const char* volume;
  };
  for (const Case& c : {Case{0, "Levels/L0/Finish"}, Case{1, "Levels/L1/FlowerStop"}}) {
    SCOPED_TRACE(c.volume);
    start_level(c.level);
    gameplay().dealy2();
    frames(1);
    auto& horn = *find("Canvas/DriveControls/Horn").get_component<hl::Button>();
    ASSERT_TRUE(horn.pointer_down());
    seconds(1);
    ASSERT_TRUE(gameplay().Horn->is_playing());
    enter(find(c.volume));
    EXPECT_FALSE(gameplay().Horn->is_playing());
    horn.pointer_up();
    seconds(30);
    EXPECT_FALSE(gameplay().Horn->is_playing());
  }
}

TEST_F(Mode2Flow, BrakeActsOnTheFirstVehicleWhateverTheGaragesChose) {
  selection::Garage::_index = 3;
  selection::GarageM1::_index = 2;
  start_level(0);
  gameplay().BrakeDown();
  EXPECT_FLOAT_EQ(vehicle().get_component<hl::RigidBody>()->drag, 1.0f);
  selection::Garage::_index = 0;
  selection::GarageM1::_index = 0;
}

TEST_F(Mode2Flow, HomeLoadsTheMainMenuAfterSixSecondsKeepingTheLevel) {
  start_level(2);
  gameplay().home();
  EXPECT_TRUE(find("Canvas/WaitPanel").active_self());
  frames(359);
  EXPECT_EQ(scene_name(), "Gameplay");
  frames(1);
  EXPECT_EQ(scene_name(), "MainMenu");
  EXPECT_EQ(selection::LevelSelection1::LevelNo, 2);
}

// The last-level test is made at the final step, with the level number of that moment, as a
// signed comparison.
TEST_F(Mode2Flow, NextDecidesWithTheLevelNumberOfItsFinalStep) {
  struct Case {
    int level_then;
    const char* scene;
    int level_after;
  };
  const Case cases[] = {
      {0, "Gameplay", 1}, {2, "Gameplay", 3}, {3, "MainMenu", 3}, {-1, "Gameplay", 0}, {10, "MainMenu", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level_then));
    start_level(0);
    remember_controller();
    gameplay().Next();
    seconds(1);
    hl::time::set_time_scale(0.5f);
    selection::LevelSelection1::LevelNo = c.level_then;
    seconds(10.1);  // the 5 s of game time left, at half speed
    EXPECT_EQ(scene_name(), c.scene);
    EXPECT_TRUE(reloaded());
    EXPECT_EQ(selection::LevelSelection1::LevelNo, c.level_after);
    // Only the reload to the next level sets the time scale back to 1.
    EXPECT_EQ(hl::time::time_scale(), c.scene == std::string("Gameplay") ? 1.0f : 0.5f);
    hl::time::set_time_scale(1.0f);
  }
}

TEST_F(Mode2Flow, NextWithASingleLevelAlwaysGoesToTheMainMenu) {
  use_variant([](nlohmann::json& scene) {
    for (auto& o : scene["objects"])
      if (o["name"] == "GameManager") o["components"][0]["Levels"] = {"Levels/L0"};
  });
  start_level(0);
  ASSERT_EQ(gameplay().Levels.size(), 1u);
  gameplay().Next();
  seconds(6);
  EXPECT_EQ(scene_name(), "MainMenu");
  EXPECT_EQ(selection::LevelSelection1::LevelNo, 0);
}

// A fifth level, a copy of the fourth with every per-level array long enough: it has no
// opening, so only the intro skip starts its driving part.
TEST_F(Mode2Flow, ALevelWithoutAnOpeningWaitsForTheSkip) {
  use_variant([](nlohmann::json& scene) {
    for (auto& o : scene["objects"]) {
      if (o["name"] == "Levels") {
        nlohmann::json copy = o["children"][3];
        std::string text = copy.dump();
        for (std::size_t at; (at = text.find("Levels/L3/")) != std::string::npos;)
          text.replace(at, 10, "Levels/L4/");
        copy = nlohmann::json::parse(text);
        copy["name"] = "L4";
        copy["position"] = {3200, 0, 0};
        o["children"].push_back(copy);
      }
      if (o["name"] == "GameManager") {
        auto& g = o["components"][0];
        g["Levels"].push_back("Levels/L4");
        g["posstart"].push_back("Levels/L4/Start");
        g["posend"].push_back("Levels/L4/End");
        g["anim"].push_back("Levels/L4/Opening");
        g["chkpoint"].push_back("Levels/L4/Course");
      }
    }
  });
  start_level(4);
  Gameplay1& g = gameplay();
  EXPECT_TRUE(find("Levels/L4").active_self());
  EXPECT_EQ(vehicle().position(), g.posstart[4]->position());
  EXPECT_FALSE(g.Asset[19]->active_self());
  seconds(120);
  EXPECT_FALSE(vehicle().active_self());
  EXPECT_FALSE(g.chkpoint[4]->active_self());
  EXPECT_FALSE(g.aerow[0]->active_self());
  EXPECT_TRUE(g.Asset[21]->active_self());  // dely1 offered the skip
  g.dealy2();
  EXPECT_TRUE(vehicle().active_self());
  EXPECT_TRUE(g.chkpoint[4]->active_self());
  EXPECT_TRUE(g.aerow[0]->active_self());
  EXPECT_TRUE(g.aerow[1]->active_self());
  EXPECT_FALSE(g.anim[4]->active_self());
  EXPECT_TRUE(g.driving_camera().enabled());
  EXPECT_FALSE(hl::Log::contains("stopped"));
}

// Everything a level can switch, and where the vehicle stands.
std::vector<int> snapshot(hl::GameObject& root) {
  std::vector<int> out{root.active_self() ? 1 : 0};
  for (const auto& c : root.children()) {
    auto sub = snapshot(*c);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

TEST_F(Mode2Flow, AVolumeWithAnyOtherTagDoesNothing) {
  for (const char* tag : {"Untagged", "", "CHEK", "chek ", "L1 finish", "Fail", "l4finsh", "L2flower"}) {
    SCOPED_TRACE(std::string("tag '") + tag + "'");
    start_level(0);
    gameplay().dealy2();
    seconds(11);  // past dely1
    hl::GameObject& stray = engine_->create_object("Stray");
    stray.set_tag(tag);
    stray.add<hl::BoxCollider>().is_trigger = true;
    std::vector<std::vector<int>> before;
    for (const auto& r : engine_->active_scene()->roots) before.push_back(snapshot(*r));
    glm::vec3 where = vehicle().position();
    enter(stray);
    seconds(60);
    std::vector<std::vector<int>> after;
    for (const auto& r : engine_->active_scene()->roots) after.push_back(snapshot(*r));
    EXPECT_EQ(before, after);
    EXPECT_EQ(vehicle().position(), where);
    EXPECT_FLOAT_EQ(vehicle().get_component<hl::RigidBody>()->drag, 0.01f);
    EXPECT_FALSE(store_->has_key(keys::TotalCash));
    EXPECT_FALSE(hl::Log::contains("stopped"));
  }
}

// Stored balances near the top of the 32-bit range do not wrap round to a negative number.
TEST_F(Mode2Flow, CompletionRewardAddsFiveHundredWithoutWrapping) {
  struct Case {
    int stored;
    int after;
  };
  const Case cases[] = {
      {0, 500}, {-2000, -1500}, {INT_MAX - 500, INT_MAX}, {INT_MAX - 100, INT_MAX}, {INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    start_level(1);
    store_->set_int(keys::TotalCash, c.stored);
    gameplay().dely2();
    EXPECT_EQ(store_->get_int(keys::TotalCash), c.after);
    EXPECT_EQ(store_->get_int("UnlockLevelM21"), 1);
  }
}

// A level number the scene has no level for: the start stops at the missing entry with an
// error naming the script, and what it did before stands (time scale, the 10 s call).
TEST_F(Mode2Flow, ALevelNumberPastTheArraysStopsTheStartAndIsLogged) {
  for (int level : {9, -1}) {
    SCOPED_TRACE(level);
    hl::Log::clear();
    hl::time::set_time_scale(0.25f);
    start_level(level);
    EXPECT_TRUE(hl::Log::contains("Gameplay1.start"));
    EXPECT_TRUE(hl::Log::contains("Levels"));
    EXPECT_EQ(hl::time::time_scale(), 1.0f);
    seconds(10);
    EXPECT_TRUE(gameplay().Asset[21]->active_self());
    for (auto& l : gameplay().Levels) EXPECT_FALSE(l->active_self());
  }
}

}  // namespace
}  // namespace haulage::test
