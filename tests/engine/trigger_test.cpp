// Trigger volumes: enter, stay and leave reach the scripts of both objects, each with the
// other's collider; a volume that goes away while something is inside reports no leave.
#include <gmock/gmock.h>

#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the engine's trigger enter, stay and exit directly on pairs of colliders and checks which
// spy scripts hear of them and in what order. Each test starts from a freshly loaded scene whose
// start-up events are already discarded. Engine calls add events to the spy log and triggers()
// empties it, so a check sees only what happened since the previous call.
class TriggerTest : public SpyTest {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    // Bumper has a collider but neither a Spy nor a RigidBody, so an event on it can be heard only
    // by Car. Zone has no components and serves as a parent that can be switched off above Vol.
    add_scene("Main", R"({"objects": [
      {"name": "Car", "tag": "Player",
       "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}, {"type": "Spy"}],
       "children": [{"name": "Bumper", "components": [{"type": "BoxCollider"}]}]},
      {"name": "Zone", "children": [
        {"name": "Vol", "tag": "L1", "components": [{"type": "BoxCollider", "is_trigger": true}, {"type": "Spy"}]}]},
      {"name": "Vol2", "tag": "L2", "components": [{"type": "BoxCollider", "is_trigger": true}, {"type": "Spy"}]}
    ]})");
    load("Main");
    frames(1);
    take();
  }
  BoxCollider& collider(const std::string& path) { return *find(path).get_component<BoxCollider>(); }
  // The trigger events since the last call; the per-frame ones are dropped.
  std::vector<std::string> triggers() {
    std::vector<std::string> out;
    // take() hands over the whole log, so a bare call to triggers() is enough to discard the
    // events of a setup step.
    for (auto& e : take())
      if (e.find(":enter") != std::string::npos || e.find(":stay") != std::string::npos ||
          e.find(":exit") != std::string::npos)
        out.push_back(e);
    return out;
  }
};

TEST_F(TriggerTest, EnterStayAndLeaveReachBothObjectsWithTheOthersCollider) {
  BoxCollider& car = collider("Car");
  BoxCollider& vol = collider("Zone/Vol");
  std::vector<std::string> seen;
  // The log shows only object names; these hooks also compare addresses, to prove that the very
  // collider given to the engine arrives.
  hook("Car").enter = [&](Spy&, BoxCollider& other) {
    seen.push_back("car saw " + other.object().tag() + (&other == &vol ? " volume" : " ?"));
  };
  hook("Vol").enter = [&](Spy&, BoxCollider& other) {
    seen.push_back("volume saw " + other.object().tag() + (&other == &car ? " car" : " ?"));
  };
  engine_->trigger_enter(car, vol);
  EXPECT_THAT(triggers(), ElementsAre("Car:enter Vol", "Vol:enter Car"));
  EXPECT_THAT(seen, ElementsAre("car saw L1 volume", "volume saw Player car"));
  engine_->trigger_stay(car, vol);
  engine_->trigger_stay(car, vol);
  EXPECT_THAT(triggers(), ElementsAre("Car:stay Vol", "Vol:stay Car", "Car:stay Vol", "Vol:stay Car"));
  engine_->trigger_exit(car, vol);
  EXPECT_THAT(triggers(), ElementsAre("Car:exit Vol", "Vol:exit Car"));
}

TEST_F(TriggerTest, StayAndLeaveAreReportedOnlyWhileInsideAndEnterOnlyOnce) {
  BoxCollider& car = collider("Car");
  BoxCollider& vol = collider("Vol2");
  // No enter has come before, so the pair does not count as overlapping and both calls stay
  // silent.
  engine_->trigger_stay(car, vol);
  engine_->trigger_exit(car, vol);
  EXPECT_THAT(triggers(), IsEmpty());
  engine_->trigger_enter(car, vol);
  engine_->trigger_enter(car, vol);
  EXPECT_THAT(triggers(), ElementsAre("Car:enter Vol2", "Vol2:enter Car"));
  engine_->trigger_exit(car, vol);
  engine_->trigger_exit(car, vol);
  EXPECT_THAT(triggers(), ElementsAre("Car:exit Vol2", "Vol2:exit Car"));
}

TEST_F(TriggerTest, AColliderOnAChildOfARigidBodyAlsoReportsToTheBodysObject) {
  // Vol2 is told of Bumper, the collider that touched it, and not of Car, whose body it belongs
  // to.
  engine_->trigger_enter(collider("Car/Bumper"), collider("Vol2"));
  EXPECT_THAT(triggers(), ElementsAre("Car:enter Vol2", "Vol2:enter Bumper"));
}

TEST_F(TriggerTest, DeactivatingTheVolumeOrItsParentWhileInsideReportsNoLeave) {
  BoxCollider& car = collider("Car");
  BoxCollider& vol = collider("Zone/Vol");
  // The first pass switches off the volume's own object, the second only its parent.
  for (const char* switched : {"Zone/Vol", "Zone"}) {
    engine_->trigger_enter(car, vol);
    triggers();
    find(switched).set_active(false);
    frames(1);
    find(switched).set_active(true);
    // The volume is active again here, so the silence shows that the overlap was forgotten, not
    // that an inactive object was skipped.
    engine_->trigger_stay(car, vol);
    engine_->trigger_exit(car, vol);
    EXPECT_THAT(triggers(), IsEmpty()) << switched;
    EXPECT_FALSE(engine_->overlapping(car, vol));
  }
  // Disabling the volume's collider forgets the overlap the same way.
  engine_->trigger_enter(car, vol);
  triggers();
  // No frame runs between the two calls, so the overlap has to be dropped by the switching itself.
  vol.set_enabled(false);
  vol.set_enabled(true);
  engine_->trigger_exit(car, vol);
  EXPECT_THAT(triggers(), IsEmpty());
}

TEST_F(TriggerTest, DestroyingTheVolumeWhileInsideReportsNoLeave) {
  BoxCollider& car = collider("Car");
  engine_->trigger_enter(car, collider("Vol2"));
  triggers();
  scenes::destroy(find("Vol2"));
  frames(1);
  EXPECT_THAT(triggers(), IsEmpty());
  // The car goes on meeting other volumes.
  engine_->trigger_enter(car, collider("Zone/Vol"));
  EXPECT_THAT(triggers(), ElementsAre("Car:enter Vol", "Vol:enter Car"));
}

TEST_F(TriggerTest, InactiveOrDisabledCollidersReportNothing) {
  BoxCollider& car = collider("Car");
  BoxCollider& vol = collider("Vol2");
  // One side is out at a time: first the volume's collider is disabled, then, with that enabled
  // again, the car's object is inactive.
  vol.set_enabled(false);
  engine_->trigger_enter(car, vol);
  vol.set_enabled(true);
  find("Car").set_active(false);
  engine_->trigger_enter(car, vol);
  EXPECT_THAT(triggers(), IsEmpty());
}

}  // namespace
}  // namespace hl::test
