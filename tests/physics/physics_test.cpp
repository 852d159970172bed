// The Bullet physics of the scene: vehicles on wheels with their top speed and drag, solid
// colliders, kinematic traffic, and trigger volumes reported through the engine after each step.
#include "hl/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hl/bit_cast.h"
#include "hl/driving_input.h"
#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace hl {

// Records the trigger reports its object hears, as "enter:TAG", "stay:TAG", "exit:TAG".
class PhysicsTriggerSpy : public Script {
 public:
  const char* type_name() const override { return "PhysicsTriggerSpy"; }
  void on_trigger_enter(BoxCollider& other) override { heard.push_back("enter:" + other.object().tag()); }
  void on_trigger_stay(BoxCollider& other) override { heard.push_back("stay:" + other.object().tag()); }
  void on_trigger_exit(BoxCollider& other) override { heard.push_back("exit:" + other.object().tag()); }
  std::vector<std::string> heard;
  [[nodiscard]] int count(const std::string& what) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), what));
  }
};
HAULAGE_REGISTER(PhysicsTriggerSpy, t) { (void)t; }

namespace {

// Flat ground 400 m square, and a 2.4 x 2.5 x 6 m truck standing at the origin facing +Z.
std::string scene_with(const std::string& extra, const std::string& truck_extra = "") {
  return R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [
      {"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "Truck", "tag": "Player1", "position": [0, 0, 0], "components": [
      {"type": "RigidBody", "mass": 1500, "drag": 0)" +
         truck_extra + R"(},
      {"type": "DrivingController", "max_speed": 40},
      {"type": "BoxCollider", "center": [0, 1.25, 0], "size": [2.4, 2.5, 6]},
      {"type": "PhysicsTriggerSpy"}]})" +
         extra + "]}";
}

class PhysicsTest : public test::EngineTest {
 protected:
  void start(const std::string& json) {
    add_scene("Drive", json);
    load("Drive");
    physics_ = attach_physics(*engine_);
    truck_ = find("Truck").get_component<DrivingController>();
    body_ = find("Truck").get_component<RigidBody>();
    seconds(1.0);  // settle on the suspension
  }
  float speed() const { return physics_->forward_speed(*truck_); }
  std::unique_ptr<Physics> physics_;
  DrivingController* truck_ = nullptr;
  RigidBody* body_ = nullptr;
};

TEST_F(PhysicsTest, TruckRestsOnItsWheelsAboveTheGround) {
  start(scene_with(""));
  glm::vec3 p = find("Truck").position();
  EXPECT_NEAR(p.y, 0.15f, 0.1f);  // the ride clearance
  EXPECT_NEAR(p.x, 0.0f, 0.01f);
  EXPECT_NEAR(p.z, 0.0f, 0.05f);
  EXPECT_NEAR(speed(), 0.0f, 0.05f);
}

TEST_F(PhysicsTest, ThrottleDrivesForwardUpToTheMaximumSpeed) {
  start(scene_with(""));
  truck_->throttle = 1.0f;
  seconds(2.0);
  EXPECT_GT(find("Truck").position().z, 5.0f);
  seconds(8.0);
  // 40 km/h is 11.1 m/s.
  EXPECT_NEAR(speed(), 40.0f / 3.6f, 0.6f);
  EXPECT_NEAR(find("Truck").position().x, 0.0f, 0.3f);
  // The speed lever's low position lowers it.
  truck_->max_speed = 20.0f;
  seconds(4.0);
  EXPECT_NEAR(speed(), 20.0f / 3.6f, 0.6f);
  EXPECT_NEAR(glm::length(body_->velocity), speed(), 0.2f);
}

TEST_F(PhysicsTest, SteeringRightTurnsTowardsPositiveX) {
  start(scene_with(""));
  truck_->throttle = 0.6f;
  truck_->steer = 1.0f;
  seconds(2.0);
  glm::vec3 fwd = find("Truck").forward();
  EXPECT_GT(find("Truck").position().x, 1.0f);
  EXPECT_GT(fwd.x, 0.3f);
  truck_->steer = -1.0f;
  seconds(4.0);
  EXPECT_LT(find("Truck").forward().x, fwd.x);
}

TEST_F(PhysicsTest, BrakeStopsAndThenReverses) {
  start(scene_with(""));
  truck_->throttle = 1.0f;
  seconds(3.0);
  truck_->throttle = 0.0f;
  truck_->brake = 1.0f;
  seconds(2.0);
  EXPECT_LT(speed(), 0.0f);  // stopped within the two seconds, then backing up
  seconds(4.0);
  EXPECT_NEAR(speed(), -5.0f, 0.6f);
}

// What the driving writes for the vehicle's look and sound: its speed, its wheels' roll (kept
// within one turn, moving at speed over radius) and its front wheels' angle, gentler at speed.
TEST_F(PhysicsTest, TheDrivingWritesSpeedWheelRollAndSteeringAngle) {
  start(scene_with(""));
  EXPECT_NEAR(truck_->speed, 0.0f, 0.05f);
  truck_->steer = 1.0f;
  frames(1);
  const float standing_lock = truck_->steer_angle;
  EXPECT_NEAR(standing_lock, glm::radians(physics_->settings().vehicle.max_steer_angle), 0.02f);
  truck_->steer = 0.0f;
  truck_->throttle = 1.0f;
  seconds(4.0);
  EXPECT_NEAR(truck_->speed, speed(), 1e-4f);
  EXPECT_GT(truck_->speed, 8.0f);
  float roll = truck_->wheel_angle;
  float worst = 0.0f;
  for (int i = 0; i < 120; ++i) {  // two seconds: the wheels turn over many times
    frames(1);
    EXPECT_GE(truck_->wheel_angle, 0.0f);
    EXPECT_LT(truck_->wheel_angle, 2.0f * glm::pi<float>());
    float turned = std::remainder(truck_->wheel_angle - roll, 2.0f * glm::pi<float>());
    worst = std::max(worst, std::abs(turned - truck_->speed / 60.0f / wheel_radius_for(2.5f)));
    roll = truck_->wheel_angle;
  }
  EXPECT_LT(worst, 0.02f);
  truck_->steer = -1.0f;
  frames(1);
  EXPECT_LT(truck_->steer_angle, 0.0f) << "left is negative";
  EXPECT_LT(-truck_->steer_angle, standing_lock * 0.7f) << "less lock at speed";
  truck_->steer = 0.0f;
  truck_->throttle = 0.0f;
  truck_->brake = 1.0f;
  seconds(5.0);
  EXPECT_LT(truck_->speed, -1.0f) << "backing up";
}

// Without the physics the vehicle moves only as scripts move it: the driving reads its motion
// from where it went, and a vehicle set down somewhere else did not drive there.
TEST_F(PhysicsTest, WithoutThePhysicsMotionIsReadFromWhereTheVehicleWent) {
  add_scene("Drive", scene_with(""));
  load("Drive");
  auto driving = attach_driving(*engine_, std::make_shared<DrivingInput>(), false);
  GameObject& truck = find("Truck");
  auto* d = truck.get_component<DrivingController>();
  frames(1);
  for (int i = 0; i < 30; ++i) {
    truck.set_position(truck.position() + truck.forward() * 0.1f);  // 6 m/s
    frames(1);
  }
  EXPECT_NEAR(d->speed, 6.0f, 0.01f);
  EXPECT_GT(d->wheel_angle, 0.0f);
  truck.set_position(truck.position() - truck.forward() * 0.05f);
  frames(1);
  EXPECT_NEAR(d->speed, -3.0f, 0.01f);
  truck.set_position({300.0f, 0.0f, 0.0f});
  frames(1);
  EXPECT_EQ(d->speed, 0.0f);
  frames(1);
  EXPECT_EQ(d->speed, 0.0f);
}

// A truck driven into a wall at 45 degrees slides along it, and one that hits a building's corner
// off-centre glances past it, rather than sticking where they touched.
TEST_F(PhysicsTest, ATruckSlidesAlongAWall) {
  start(scene_with(R"(,{"name": "Wall", "position": [4, 2, 40], "components": [
      {"type": "BoxCollider", "size": [1, 4, 80]}]})"));
  find("Truck").set_rotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
  truck_->throttle = 1.0f;
  seconds(10.0);
  EXPECT_LT(find("Truck").position().x, 4.0f) << "through the wall";
  EXPECT_GT(find("Truck").position().z, 40.0f) << "stuck against the wall";
  EXPECT_GT(speed(), 5.0f);
}

TEST_F(PhysicsTest, ATruckGlancesOffABuildingsCorner) {
  // The truck's right front corner meets the block's left corner 0.35 m inside it.
  start(scene_with(R"(,{"name": "Block", "position": [10.85, 5, 30], "components": [
      {"type": "BoxCollider", "size": [20, 10, 20]}]})"));
  truck_->throttle = 1.0f;
  seconds(10.0);
  EXPECT_GT(find("Truck").position().z, 45.0f) << "caught on the corner";
}

// A truck driven off the edge of the world falls, and is set down again at rest where it last
// stood on its wheels, near the edge, the right way up.
TEST_F(PhysicsTest, ATruckLostOffTheWorldsEdgeComesBackWhereItLastStood) {
  start(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 40]}]},
    {"name": "Truck", "position": [0, 0, 0], "components": [
      {"type": "RigidBody", "mass": 1500}, {"type": "DrivingController", "max_speed": 40},
      {"type": "BoxCollider", "center": [0, 1.25, 0], "size": [2.4, 2.5, 6]}]}]})");
  truck_->throttle = 1.0f;
  bool fell = false;
  for (int i = 0; i < 8 * 60 && !fell; ++i) {
    frames(1);
    fell = find("Truck").position().y < -20.0f;
  }
  ASSERT_TRUE(fell) << "never went over the edge";
  truck_->throttle = 0.0f;
  seconds(3.0);
  glm::vec3 p = find("Truck").position();
  EXPECT_NEAR(p.y, 0.15f, 0.3f);
  EXPECT_GT(p.z, 5.0f) << "brought back to where it drove, near the edge";
  EXPECT_LT(p.z, 20.0f);
  EXPECT_GT((find("Truck").rotation() * glm::vec3(0, 1, 0)).y, 0.95f) << "the right way up";
  EXPECT_LT(std::abs(speed()), 0.5f);
}

struct DragCase {
  const char* name;
  float drag;
  float max_fraction_left;  // of the speed before, after one second without throttle
  float min_fraction_left;
};

class DragTest : public PhysicsTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, DragSlowsTheTruckAsTheLevelsUseIt) {
  start(scene_with(""));
  truck_->throttle = 1.0f;
  seconds(6.0);
  float before = speed();
  ASSERT_GT(before, 10.0f);
  truck_->throttle = 0.0f;
  body_->drag = GetParam().drag;
  seconds(1.0);
  EXPECT_LE(speed(), before * GetParam().max_fraction_left);
  EXPECT_GE(speed(), before * GetParam().min_fraction_left);
}

INSTANTIATE_TEST_SUITE_P(Drag, DragTest,
                         ::testing::Values(DragCase{"stop_for_a_scene", 12.0f, 0.02f,
                                                    -0.02f},                          // rest within a second
                                           DragCase{"released", 0.01f, 1.0f, 0.88f},  // barely slows
                                           DragCase{"brake_button", 1.0f, 0.4f, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SolidBoxStopsTheTruck) {
  start(scene_with(R"(,{"name": "Wall", "position": [0, 2, 20], "components": [
      {"type": "BoxCollider", "size": [20, 4, 1]}]})"));
  truck_->throttle = 1.0f;
  seconds(8.0);
  EXPECT_LT(find("Truck").position().z, 20.0f - 3.0f);
  EXPECT_GT(find("Truck").position().z, 10.0f);
}

TEST_F(PhysicsTest, TriggerVolumeReportsEnterStayAndLeaveAfterTheStep) {
  start(scene_with(R"(,{"name": "Gate", "tag": "L3", "position": [0, 1, 15], "components": [
      {"type": "BoxCollider", "is_trigger": true, "size": [8, 3, 2]},
      {"type": "PhysicsTriggerSpy"}]})"));
  auto& truck = script<PhysicsTriggerSpy>("Truck");
  auto& gate = script<PhysicsTriggerSpy>("Gate");
  EXPECT_TRUE(truck.heard.empty());
  truck_->throttle = 1.0f;
  seconds(8.0);
  ASSERT_GT(find("Truck").position().z, 25.0f);
  // The truck hears of the volume's collider, the volume of the truck's; enter, stays, one leave.
  ASSERT_GE(truck.heard.size(), 3u);
  EXPECT_EQ(truck.heard.front(), "enter:L3");
  EXPECT_EQ(truck.heard.back(), "exit:L3");
  EXPECT_EQ(truck.count("enter:L3"), 1);
  EXPECT_EQ(truck.count("exit:L3"), 1);
  EXPECT_GT(truck.count("stay:L3"), 3);
  EXPECT_EQ(gate.heard.front(), "enter:Player1");
  EXPECT_EQ(gate.count("exit:Player1"), 1);
  // Solid ground is no trigger.
  EXPECT_EQ(truck.count("enter:Untagged"), 0);
}

TEST_F(PhysicsTest, VolumeSwitchedOffWhileInsideReportsNoLeaveAndANewEnterWhenBack) {
  start(scene_with(R"(,{"name": "Zone", "tag": "L21", "position": [0, 1, 0], "components": [
      {"type": "BoxCollider", "is_trigger": true, "size": [10, 4, 12]}]})"));
  auto& truck = script<PhysicsTriggerSpy>("Truck");
  EXPECT_EQ(truck.count("enter:L21"), 1);
  find("Zone").set_active(false);
  seconds(0.5);
  EXPECT_EQ(truck.count("exit:L21"), 0);
  find("Zone").set_active(true);
  seconds(0.5);
  EXPECT_EQ(truck.count("enter:L21"), 2);
  // Disabling the collider alone behaves the same.
  find("Zone").get_component<BoxCollider>()->set_enabled(false);
  seconds(0.5);
  EXPECT_EQ(truck.count("exit:L21"), 0);
}

TEST_F(PhysicsTest, NoTimePassesNoTriggerIsReported) {
  start(scene_with(R"(,{"name": "Zone", "tag": "L21", "position": [0, 1, 0], "components": [
      {"type": "BoxCollider", "is_trigger": true, "size": [10, 4, 12]}]})"));
  auto& truck = script<PhysicsTriggerSpy>("Truck");
  truck_->throttle = 1.0f;
  engine_->set_time_scale(0.0f);
  std::size_t heard = truck.heard.size();
  glm::vec3 p = find("Truck").position();
  seconds(1.0);
  EXPECT_EQ(truck.heard.size(), heard);
  EXPECT_EQ(find("Truck").position(), p);
}

TEST_F(PhysicsTest, ScriptThatMovesTheTruckTeleportsIt) {
  start(scene_with(""));
  find("Truck").set_position({50.0f, 0.5f, -30.0f});
  find("Truck").set_rotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  seconds(1.0);
  glm::vec3 p = find("Truck").position();
  EXPECT_NEAR(p.x, 50.0f, 0.1f);
  EXPECT_NEAR(p.z, -30.0f, 0.1f);
  EXPECT_NEAR(find("Truck").forward().x, 1.0f, 0.02f);
}

// A traffic car: moved by its waypoint follower as a kinematic body, with a trigger volume around
// it in which a player vehicle is reported as staying.
const char* kTraffic = R"(,{"name": "Car", "position": [0, 0, 30], "components": [
      {"type": "WaypointFollower", "speed": 5, "loop": false, "points": [[0, 0, 30], [0, 0, 80]]},
      {"type": "BoxCollider", "is_trigger": true, "center": [0, 1, -3], "size": [4, 2, 10]},
      {"type": "PhysicsTriggerSpy"}],
    "children": [{"name": "Body", "components": [
      {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 2, 4]}]}]})";

TEST_F(PhysicsTest, TrafficFollowsItsPathAndStopsWhenTheFollowerIsDisabled) {
  start(scene_with(kTraffic));
  EXPECT_NEAR(find("Car").position().z, 35.0f, 0.2f);
  find("Car").get_component<WaypointFollower>()->set_enabled(false);
  seconds(2.0);
  EXPECT_NEAR(find("Car").position().z, 35.0f, 0.2f);
  find("Car").get_component<WaypointFollower>()->set_enabled(true);
  seconds(1.0);
  EXPECT_NEAR(find("Car").position().z, 40.0f, 0.2f);
}

TEST_F(PhysicsTest, StandingTrafficIsSolidAndItsVolumeSeesThePlayer) {
  start(scene_with(kTraffic));
  find("Car").get_component<WaypointFollower>()->set_enabled(false);
  truck_->throttle = 1.0f;
  seconds(8.0);
  // The truck ran into the standing car (its back at z = 33) and was held there.
  EXPECT_LT(find("Truck").position().z, 30.0f);
  EXPECT_GT(find("Truck").position().z, 20.0f);
  auto& car = script<PhysicsTriggerSpy>("Car");
  EXPECT_EQ(car.count("enter:Player1"), 1);
  EXPECT_GT(car.count("stay:Player1"), 10);
}

// What a determinism check hashes: the bodies the simulation moves (not the kinematic traffic nor
// the static ground), in the order they joined the world, as the step wrote them to the scene.
TEST_F(PhysicsTest, DynamicBodiesAreTheMovingOnesAsTheLastStepLeftThem) {
  start(scene_with(std::string(kTraffic) + R"(,{"name": "Crate", "position": [8, 4, 0], "components": [
      {"type": "RigidBody", "mass": 50}, {"type": "BoxCollider", "size": [1, 1, 1]}]})"));
  find("Crate").local_position.y = 6.0f;
  truck_->throttle = 1.0f;
  frames(20);
  const auto bodies = physics_->dynamic_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].object, &find("Truck"));
  EXPECT_EQ(bodies[1].object, &find("Crate"));
  for (const DynamicBody& b : bodies) {
    SCOPED_TRACE(b.object->name());
    EXPECT_EQ(b.position, b.object->position());
    EXPECT_LT(std::abs(std::abs(glm::dot(b.rotation, b.object->rotation())) - 1.0f), 1e-6f);
    EXPECT_EQ(b.velocity, b.object->get_component<RigidBody>()->velocity);
  }
  EXPECT_GT(bodies[0].velocity.z, 1.0f) << "the truck drives forward";
  EXPECT_LT(bodies[1].velocity.y, -1.0f) << "the crate, lifted by a script, falls";
}

// Bodies taken out of the world together leave the others in one order, whatever addresses
// they had: the order the world holds its bodies in is the order its solver takes them in.
TEST_F(PhysicsTest, TakingOutSeveralBodiesAtOnceLeavesTheSameWorldWhereverTheyLived) {
  std::string pile;
  for (int i = 0; i < 16; ++i)
    pile += R"(,{"name": "Crate)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i % 4 * 1.02) +
            ", " + std::to_string(0.5 + i / 4 * 1.01) + R"(, 8], "components": [
      {"type": "RigidBody", "mass": 20}, {"type": "BoxCollider", "size": [1, 1, 1]}]})";
  add_scene("Pile", scene_with(pile));
  auto play = [&] {
    load("Pile");
    auto physics = attach_physics(*engine_);
    truck_ = find("Truck").get_component<DrivingController>();
    truck_->throttle = 1.0f;
    frames(40);
    for (int i : {1, 5, 6, 9, 14}) scenes::destroy(find("Crate" + std::to_string(i)));
    frames(50);
    std::vector<std::uint32_t> bits;
    for (const DynamicBody& b : physics->dynamic_bodies())
      for (float f : {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y, b.velocity.z})
        bits.push_back(hl::bit_cast<std::uint32_t>(f));
    return bits;
  };
  const auto first = play();
  ASSERT_EQ(first.size(), 12u * 6u);
  std::vector<std::unique_ptr<char[]>> shift;
  for (int round = 0; round < 6; ++round) {
    // Other blocks in the way, so that the next engine's objects live at other addresses.
    shift.push_back(std::make_unique<char[]>(static_cast<std::size_t>(96 + 40 * round)));
    start_engine();
    engine_->set_build_list(scenes_);
    EXPECT_EQ(play(), first) << "round " << round;
  }
}

TEST_F(PhysicsTest, WorldFollowsSceneLoadsAndDestroys) {
  start(scene_with(R"(,{"name": "Crate", "position": [10, 1, 10], "components": [
      {"type": "BoxCollider", "size": [1, 1, 1]}]})"));
  int with_crate = physics_->object_count();
  EXPECT_EQ(with_crate, 3);  // ground, truck, crate
  scenes::destroy(find("Crate"));
  frames(2);
  ASSERT_EQ(engine_->find("Crate"), nullptr);
  EXPECT_EQ(physics_->object_count(), 2);
  add_scene(
      "Empty",
      R"({"objects": [{"name": "Ground", "components": [{"type": "BoxCollider", "size": [9, 1, 9]}]}]})");
  scenes::load("Empty");
  frames(2);
  EXPECT_EQ(physics_->object_count(), 1);
  // The same scene again is a fresh world: the crate is back, the truck on its start pose.
  scenes::load("Drive");
  frames(2);
  EXPECT_EQ(physics_->object_count(), 3);
  EXPECT_NEAR(find("Truck").position().z, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, InactiveVehicleHasNoBodyUntilActivated) {
  start(scene_with(""));
  find("Truck").set_active(false);
  frames(1);
  EXPECT_EQ(physics_->object_count(), 1);
  find("Truck").set_position({5.0f, 0.2f, 5.0f});
  find("Truck").set_active(true);
  seconds(1.0);
  EXPECT_EQ(physics_->object_count(), 2);
  EXPECT_NEAR(find("Truck").position().x, 5.0f, 0.05f);
}

}  // namespace
}  // namespace hl
