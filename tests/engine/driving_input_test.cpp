// The three mobile input schemes and the keyboard, fed with their input events, each drive the
// truck through the physics; and the on-screen controls follow the object that carries them.
#include "hl/driving_input.h"

#include <gtest/gtest.h>

#include "hl/physics.h"
#include "support/engine_fixture.h"

namespace hl {
namespace {

const char* kScene = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
  {"name": "Truck", "tag": "Player1", "components": [
    {"type": "RigidBody", "mass": 9000},
    {"type": "DrivingController", "max_speed": 30},
    {"type": "BoxCollider", "center": [0, 1.7, 0], "size": [2.5, 3.4, 8.5]}]},
  {"name": "Controllerbtn", "components": [{"type": "DrivingControls"}]},
  {"name": "Panel", "active": false, "components": [{"type": "Image", "area": "screen", "anchor": [0, 0, 1, 1]}]},
  {"name": "PedalCover", "active": false,
   "components": [{"type": "Image", "area": "screen", "anchor": [0.5, 0, 1, 1]}]}
]})";

class DrivingInputTest : public test::EngineTest {
 protected:
  DrivingInputTest() {
    add_scene("Drive", kScene);
    load("Drive");
    driving_ = attach_driving(*engine_, input_held_);
    saved_scheme_ = DrivingController::mobile_input_scheme();
  }
  ~DrivingInputTest() override { DrivingController::set_mobile_input_scheme(saved_scheme_); }

  void use_scheme(int scheme) {
    DrivingController::set_mobile_input_scheme(scheme);
    frames(1);  // the controls are laid out for it
  }
  const OnScreenControl& control(OnScreenControl::Kind kind) {
    for (const auto& c : input_.controls())
      if (c.kind == kind) return c;
    throw std::runtime_error("no such control in this scheme");
  }
  glm::vec3 truck() { return find("Truck").position(); }

  std::shared_ptr<DrivingInput> input_held_ = std::make_shared<DrivingInput>();
  DrivingInput& input_ = *input_held_;
  std::unique_ptr<Driving> driving_;
  int saved_scheme_ = 0;
};

using K = OnScreenControl::Kind;

TEST_F(DrivingInputTest, SteeringWheelDraggedClockwiseTurnsRight) {
  use_scheme(0);
  const auto wheel = control(K::wheel);
  const auto pedal = control(K::accelerate);
  // Grab the wheel at its top and drag a quarter turn clockwise, to its right-hand side.
  input_.touch(0, wheel.center - glm::vec2(0.0f, wheel.half.y), true);
  input_.touch(0, wheel.center + glm::vec2(wheel.half.x, 0.0f), true);
  input_.touch(1, pedal.center, true);
  frames(1);
  EXPECT_NEAR(input_.wheel_angle(), 90.0f, 0.5f);
  EXPECT_NEAR(input_.steer(), 0.5f, 0.01f);
  seconds(3.0);
  EXPECT_GT(truck().z, 4.0f);
  EXPECT_GT(truck().x, 0.5f);
  // Let go: the wheel turns back by itself.
  input_.touch(0, wheel.center, false);
  seconds(0.5);
  EXPECT_EQ(input_.wheel_angle(), 0.0f);
}

TEST_F(DrivingInputTest, TouchButtonsSteerAndDrive) {
  use_scheme(1);
  input_.touch(0, control(K::left).center, true);
  input_.touch(1, control(K::accelerate).center, true);
  seconds(3.0);
  EXPECT_GT(truck().z, 4.0f);
  EXPECT_LT(truck().x, -0.5f);
  EXPECT_TRUE(control(K::left).pressed);
  // The brake pedal stops it.
  input_.touch(0, control(K::left).center, false);
  input_.touch(1, control(K::accelerate).center, false);
  input_.touch(2, control(K::brake).center, true);
  seconds(1.5);
  EXPECT_LT(driving_->physics()->forward_speed(*find("Truck").get_component<DrivingController>()), 0.5f);
}

TEST_F(DrivingInputTest, TiltWithAnAccelerometerSteers) {
  use_scheme(2);
  input_.set_tilt(0.3f);  // g sideways: more than half of full steering
  input_.touch(1, control(K::accelerate).center, true);
  seconds(3.0);
  EXPECT_GT(input_.steer(), 0.5f);
  EXPECT_GT(truck().x, 0.5f);
}

TEST_F(DrivingInputTest, TiltWithoutAccelerometerFollowsThePointerAcrossTheScreen) {
  use_scheme(2);
  input_.touch(1, control(K::accelerate).center, true);
  frames(1);
  EXPECT_EQ(input_.steer(), 0.0f);      // the finger on the pedal does not steer
  input_.touch(0, {0.1f, 0.3f}, true);  // far left, on no control
  seconds(3.0);
  EXPECT_LT(input_.steer(), -0.7f);
  EXPECT_LT(truck().x, -0.5f);
  // Lifting it keeps the last steering; the mouse's position steers on a desktop.
  input_.touch(0, {0.1f, 0.3f}, false);
  frames(1);
  EXPECT_LT(input_.steer(), -0.7f);
  input_.set_hover(glm::vec2(0.5f, 0.5f));
  frames(1);
  EXPECT_EQ(input_.steer(), 0.0f);
}

TEST_F(DrivingInputTest, ArrowKeysDriveInEveryScheme) {
  for (int scheme : {0, 1, 2}) {
    SCOPED_TRACE(scheme);
    use_scheme(scheme);
    find("Truck").set_position({0, 0.2f, 0});
    find("Truck").set_rotation({1, 0, 0, 0});
    frames(1);
    input_.set_key(DriveKey::accelerate, true);
    input_.set_key(DriveKey::right, true);
    seconds(3.0);
    EXPECT_GT(truck().z, 4.0f);
    EXPECT_GT(truck().x, 0.5f);
    input_.set_key(DriveKey::accelerate, false);
    input_.set_key(DriveKey::right, false);
    input_.set_key(DriveKey::brake, true);
    seconds(2.0);
    input_.set_key(DriveKey::brake, false);
  }
}

// The player drives only as a touch player could: with the controls hidden, or a panel over them,
// neither keys nor touches nor the pointer give throttle, brake or steering, and the truck coasts;
// a panel over the pedals alone leaves the steering to the keys. Each key is held through it.
TEST_F(DrivingInputTest, HiddenOrCoveredControlsGiveNothing) {
  struct Case {
    const char* what;
    const char* object;  // set active (a panel) or inactive (the controls)
    bool active;
    bool steers;  // the steering keys still reach the steering buttons
  } cases[] = {
      {"the controls hidden", "Controllerbtn", false, false},
      {"a panel over the screen", "Panel", true, false},
      {"a panel over the pedals", "PedalCover", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_scheme(1);
    input_.set_key(DriveKey::accelerate, true);
    input_.set_key(DriveKey::left, true);
    seconds(2.0);
    ASSERT_EQ(input_.throttle(), 1.0f);
    ASSERT_LT(input_.steer(), -0.9f);
    find(c.object).set_active(c.active);
    frames(1);
    EXPECT_EQ(input_.throttle(), 0.0f);
    EXPECT_EQ(input_.brake(), 0.0f);
    // A finger on the pedal and the pointer's tilt stand-in do no more than the keys.
    input_.touch(1, control(K::accelerate).center, true);
    input_.set_hover(glm::vec2(0.0f, 0.5f));
    const float speed = glm::length(find("Truck").get_component<RigidBody>()->velocity);
    seconds(1.0);
    EXPECT_EQ(input_.throttle(), 0.0f);
    EXPECT_FALSE(control(K::accelerate).pressed);
    const float coasting = glm::length(find("Truck").get_component<RigidBody>()->velocity);
    EXPECT_GT(coasting, 0.5f) << "the truck keeps running";
    EXPECT_LT(coasting, speed) << "and slows down";
    EXPECT_EQ(input_.steer() < -0.9f, c.steers) << input_.steer();
    // Back as it was: the keys, still held, drive again.
    find(c.object).set_active(!c.active);
    input_.touch(1, control(K::accelerate).center, false);
    input_.set_hover(std::nullopt);
    frames(1);
    EXPECT_EQ(input_.throttle(), 1.0f);
    input_.set_key(DriveKey::accelerate, false);
    input_.set_key(DriveKey::left, false);
  }
}

// In dp in the safe area's bottom corners, at their own size wherever they have the room: on a
// phone held in landscape or upright, with a notch, or on a screen too small for them, where they
// shrink rather than lie on each other.
TEST_F(DrivingInputTest, ControlsKeepToTheSafeAreaAndOffEachOther) {
  struct Case {
    const char* what;
    Display display;
    float wheel_radius;  // dp
  };
  const Case cases[] = {
      {"a 640x360 dp phone", display_for({1280, 720}), 64.0f},
      {"the same screen at 3 pixels per dp", display_for({1920, 1080}, 3.0f), 64.0f},
      {"a notched 21:9 phone", display_for({2520, 1080}, 3.0f, {48, 0, 48, 24}), 64.0f},
      {"upright, 360x640 dp", display_for({720, 1280}), 64.0f},
      {"a screen 180 dp across", display_for({360, 640}, 2.0f), 32.0f},
  };
  for (const Case& c : cases) {
    input_.set_display(c.display);
    for (int scheme : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", scheme " + std::to_string(scheme));
      use_scheme(scheme);
      const auto& controls = input_.controls();
      ASSERT_EQ(controls.size(), scheme == 1 ? 5u : scheme == 0 ? 4u : 3u);
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const Box box = controls[i].box(c.display);
        EXPECT_TRUE(c.display.safe().contains(box)) << i;
        for (std::size_t j = 0; j < i; ++j)
          EXPECT_FALSE(controls[j].box(c.display).overlaps(box)) << i << " " << j;
      }
      if (scheme == 0) {
        EXPECT_NEAR(controls[0].box(c.display).size().x, 2.0f * c.wheel_radius, 0.01f);
      }
    }
  }
}

// A press on the wheel is measured in dp: it is round on every screen, and takes a press a little
// beyond its rim.
TEST_F(DrivingInputTest, TheWheelIsRoundOnAWideScreen) {
  const Display wide = display_for({2520, 1080}, 3.0f);  // 840x360 dp
  input_.set_display(wide);
  use_scheme(0);
  const Box wheel = control(K::wheel).box(wide);
  const glm::vec2 centre = (wheel.lo + wheel.hi) * 0.5f;
  const float r = wheel.size().y * 0.5f;
  auto at = [&](glm::vec2 dp) { return dp / wide.size_dp(); };
  EXPECT_TRUE(input_.on_control(at(centre + glm::vec2(r * 1.1f, 0.0f))));
  EXPECT_TRUE(input_.on_control(at(centre - glm::vec2(0.0f, r * 1.1f))));
  EXPECT_FALSE(input_.on_control(at(centre + glm::vec2(r * 0.9f, r * 0.9f))));  // outside the round rim
}

TEST(DriveKeys, NamesOfTheKeyboard) {
  EXPECT_EQ(drive_key_named("Up"), DriveKey::accelerate);
  EXPECT_EQ(drive_key_named("w"), DriveKey::accelerate);
  EXPECT_EQ(drive_key_named("S"), DriveKey::brake);
  EXPECT_EQ(drive_key_named("left"), DriveKey::left);
  EXPECT_EQ(drive_key_named("D"), DriveKey::right);
  EXPECT_EQ(drive_key_named("Space"), DriveKey::handbrake);
  EXPECT_EQ(drive_key_named("Q"), std::nullopt);
}

}  // namespace
}  // namespace hl
