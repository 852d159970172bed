// The camera that follows the player's vehicle: its place behind the vehicle, the swing round
// after a turn, the look ahead and the wider view at speed, the second view, and the solids it
// keeps out of (a wall, a lamp post) while moving bodies and trigger volumes do not hold it off.
#include "hl/vehicle_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/engine_fixture.h"

namespace hl {
namespace {

// A truck facing +Z at the origin, its camera, and solids placed by the tests (all switched off
// until a test switches them on): a wall across the road 6 m behind the truck, a lamp post 8 m
// behind it, a wall with a rigid body, and a trigger volume.
const char* kScene = R"({"objects": [
  {"name": "Truck", "components": [{"type": "DrivingController"}, {"type": "RigidBody"},
                                   {"type": "BoxCollider", "size": [2.5, 3, 7]}]},
  {"name": "Cam", "components": [{"type": "Camera"}, {"type": "VehicleCamera"}]},
  {"name": "Wall", "active": false, "position": [0, 2, -6], "components": [{"type": "BoxCollider", "size": [30, 12, 1]}]},
  {"name": "Post", "active": false, "position": [0, 3, -8], "components": [{"type": "BoxCollider", "size": [0.3, 6, 0.3]}]},
  {"name": "Moving", "active": false, "position": [0, 2, -6],
   "components": [{"type": "BoxCollider", "size": [30, 12, 1]}, {"type": "RigidBody", "is_kinematic": true}]},
  {"name": "Volume", "active": false, "position": [0, 2, -6],
   "components": [{"type": "BoxCollider", "size": [30, 12, 1], "is_trigger": true}]}
]})";

constexpr float kTick = 1.0f / 60.0f;

class VehicleCameraTest : public test::EngineTest {
 protected:
  VehicleCameraTest() {
    add_scene("Road", kScene);
    load("Road");
  }
  GameObject& truck() { return find("Truck"); }
  GameObject& cam() { return find("Cam"); }
  VehicleCamera& follower() { return *cam().get_component<VehicleCamera>(); }
  float fov() { return cam().get_component<Camera>()->field_of_view; }
  void follow(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) follow_vehicle(*engine_, kTick);
  }
  // Degrees between where the camera looks and the direction to `p`.
  float off_towards(glm::vec3 p) {
    const glm::vec3 look = cam().forward(), to = glm::normalize(p - cam().position());
    return glm::degrees(std::acos(std::clamp(glm::dot(look, to), -1.0f, 1.0f)));
  }
  // The truck drives along its heading at `speed` m/s for `ticks`, the camera following.
  void drive(float speed, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      truck().set_position(truck().position() + truck().forward() * speed * kTick);
      follow();
    }
  }
};

TEST_F(VehicleCameraTest, FirstFollowJumpsBehindAndAboveLookingAtTheVehicle) {
  follow();
  const VehicleCamera& c = follower();
  EXPECT_LT(glm::distance(cam().position(), glm::vec3(0.0f, c.height, -c.distance)), 1e-4f);
  EXPECT_LT(off_towards(glm::vec3(0.0f, c.look_height, 0.0f)), 0.01f);
  // Standing still, it stays there.
  follow(120);
  EXPECT_LT(glm::distance(cam().position(), glm::vec3(0.0f, c.height, -c.distance)), 1e-3f);
}

TEST_F(VehicleCameraTest, ATurnIsFollowedRoundSmoothly) {
  follow();
  truck().set_rotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));  // now facing +X
  follow();
  EXPECT_GT(follower().yaw, glm::radians(1.0f)) << "it starts round at once";
  EXPECT_LT(follower().yaw, glm::radians(20.0f)) << "but does not whip round";
  follow(180);
  const VehicleCamera& c = follower();
  EXPECT_LT(glm::distance(cam().position(), glm::vec3(-c.distance, c.height, 0.0f)), 0.3f);
}

TEST_F(VehicleCameraTest, AtSpeedItLooksAheadAndWidensItsViewALittle) {
  follow();
  const float base = fov();
  drive(20.0f, 180);
  const glm::vec3 at = truck().position() + glm::vec3(0.0f, follower().look_height, 0.0f);
  EXPECT_GT(off_towards(at), 1.0f) << "it looks past the truck";
  EXPECT_LT(off_towards(at + glm::vec3(0.0f, 0.0f, 8.0f)), 2.0f) << "to 8 m ahead at the most";
  EXPECT_GT(fov(), base + 2.0f);
  EXPECT_LE(fov(), base + follower().wide_fov + 1e-3f);
  drive(0.0f, 240);
  EXPECT_NEAR(fov(), base, 0.05f) << "at rest the view is as the scene set it";
}

TEST_F(VehicleCameraTest, TheHighViewIsHigherAndFurtherBack) {
  follow();
  const glm::vec3 chase = cam().position();
  follower().high_view = true;
  follow(240);
  EXPECT_GT(cam().position().y, chase.y * 2.0f);
  EXPECT_LT(cam().position().z, chase.z - 3.0f);
  EXPECT_LT(off_towards(truck().position()), 25.0f) << "the truck stays in view";
}

// The solids between the truck and where the camera would be: it stands in front of each, clear
// of it, and moves out again once the way is clear.
TEST_F(VehicleCameraTest, ItNeverPassesIntoAWallOrALampPost) {
  struct Case {
    const char* object;
    bool holds_off;
  };
  const Case cases[] = {{"Wall", true}, {"Post", true}, {"Moving", false}, {"Volume", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    follower().following.reset();  // jump to its place, and look at the solids afresh
    GameObject& solid = find(c.object);
    solid.set_active(true);
    follow();
    for (int i = 0; i < 120; ++i) {
      follow();
      const float z = cam().position().z;
      const float face = solid.position().z + (c.object == std::string("Post") ? 0.15f : 0.5f);
      if (c.holds_off) {
        ASSERT_GT(z, face + 0.3f) << "tick " << i << ": the camera is in or behind " << c.object;
      } else {
        EXPECT_NEAR(z, -follower().distance, 1e-3f);
      }
    }
    solid.set_active(false);
    follower().solids_age = 0;  // the next tick looks again
    follow(240);
    EXPECT_NEAR(cam().position().z, -follower().distance, 0.05f) << "back out once the way is clear";
  }
}

TEST(SegmentHits, WhereASegmentFirstEntersABox) {
  const VehicleCamera::Solid unit{{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}};
  const VehicleCamera::Solid turned{
      {0, 0, 0}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)), {1, 1, 1}};
  struct Case {
    const char* what;
    const VehicleCamera::Solid& box;
    glm::vec3 from, to;
    float hit;  // more than 1: none
  };
  const Case cases[] = {
      {"straight through", unit, {-3, 0, 0}, {3, 0, 0}, 2.0f / 6.0f},
      {"passing beside", unit, {-3, 1.5f, 0}, {3, 1.5f, 0}, 2.0f},
      {"stopping short", unit, {-3, 0, 0}, {-1.5f, 0, 0}, 2.0f},
      {"starting inside", unit, {0, 0, 0}, {3, 0, 0}, 0.0f},
      {"a turned box's corner reaches further",
       turned,
       {-3, 0, 0},
       {3, 0, 0},
       (3.0f - std::sqrt(2.0f)) / 6.0f},
  };
  for (const Case& c : cases) {
    const float t = segment_hits(c.box, c.from, c.to);
    if (c.hit > 1.0f)
      EXPECT_GT(t, 1.0f) << c.what;
    else
      EXPECT_NEAR(t, c.hit, 1e-4f) << c.what;
  }
}

}  // namespace
}  // namespace hl
