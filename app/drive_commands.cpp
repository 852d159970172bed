// Scenario commands for driving through the physics:
//   physics on                    simulate the scenes (vehicles, solids, trigger volumes) from now on
//   drive REF [TIMEOUT]           the autopilot drives the player's vehicle into REF's trigger volume
//                                 (REF without a collider: to within 5 m of it, on the ground)
//   key NAME down|up              a driving key (Up/W, Down/S, Left/A, Right/D, Space)
//   touch X Y down|up [FINGER]    a finger on the screen at screen fractions X, Y
//   tilt VALUE|none               the device's sideways tilt in g, or no accelerometer
//   expect inside REF VOLUME true|false   the physics found REF's body in VOLUME in its last step
#include <cmath>
#include <cstdio>
#include <sstream>

#include "autopilot.h"
#include "driving.h"
#include "hl/engine.h"

namespace hl {
namespace {

using Words = ScenarioRunner::Words;

void words(ScenarioRunner& r, const Words& w, std::size_t lo, std::size_t hi, const char* usage) {
  if (w.size() < lo || w.size() > hi) r.malformed(std::string("usage: ") + usage);
}

bool up_or_down(ScenarioRunner& r, const std::string& w) {
  if (w == "down") return true;
  if (w == "up") return false;
  r.malformed("'" + w + "' is not down or up");
}

std::string fmt(double v) {
  std::ostringstream o;
  o.precision(3);
  o << std::fixed << v;
  return o.str();
}

BoxCollider& volume_of(ScenarioRunner& r, const std::string& ref) {
  GameObject& o = r.resolve(ref);
  auto* c = o.get_component<BoxCollider>();
  if (!c) throw ScenarioError("'" + ref + "' has no BoxCollider");
  if (!c->is_trigger) throw ScenarioError("'" + ref + "' is not a trigger volume");
  return *c;
}

constexpr float kPointReach = 5.0f;  // m on the ground: a point without a volume is reached this near

void drive(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 2, "drive REF [TIMEOUT]");
  DrivingRig& rig = driving_rig(r);
  Physics* physics = rig.physics();
  if (!physics) throw ScenarioError("drive needs the physics: put 'physics on' before it");
  double timeout = w.size() == 2 ? r.number(w[1]) : 90.0;
  if (timeout <= 0) r.malformed("drive takes a timeout above 0 seconds");
  Engine& e = r.engine();
  GameObject& target = r.resolve(w[0]);
  BoxCollider* volume = target.get_component<BoxCollider>();
  if (volume && !volume->is_trigger) throw ScenarioError("'" + w[0] + "' is not a trigger volume");
  std::weak_ptr<GameObject> target_alive = target.weak_from_this();
  DrivingController* vehicle = active_vehicle(e);
  if (!vehicle) throw ScenarioError("drive: no player vehicle is active");
  std::weak_ptr<GameObject> vehicle_alive = vehicle->object().weak_from_this();
  Autopilot pilot;
  if (volume)
    pilot.start(e, *vehicle, *volume);
  else
    pilot.start(e, *vehicle, target.position());
  const glm::vec3 goal = target.position();
  auto reached = [&] {
    if (volume) return physics->touching(vehicle->object(), volume);
    glm::vec3 d = vehicle->object().position() - goal;
    return std::sqrt(d.x * d.x + d.z * d.z) <= kPointReach;
  };
  const long long budget = std::llround(timeout * e.ticks_per_second());
  const float dt = 1.0f / static_cast<float>(e.ticks_per_second());
  rig.input->set_suspended(true);
  bool arrived = false;
  std::string why;
  for (long long f = 0; f < budget && !arrived; ++f) {
    if (!vehicle->object().active_in_hierarchy()) {
      why = "the vehicle was switched off on the way";
      break;
    }
    auto c = pilot.drive(e, *vehicle, physics->forward_speed(*vehicle), dt);
    vehicle->steer = c.steer;
    vehicle->throttle = c.throttle;
    vehicle->brake = c.brake;
    r.advance_frames(1);
    if (vehicle_alive.expired()) {
      why = "the vehicle was destroyed on the way";
      break;
    }
    // What entering a volume sets off may destroy it (a crossing that plays once): the physics
    // saw the vehicle in it all the same.
    arrived = reached();
    if (!arrived && target_alive.expired()) {
      why = "'" + w[0] + "' was destroyed before it was reached";
      break;
    }
  }
  rig.input->set_suspended(false);
  if (!vehicle_alive.expired()) {
    vehicle->steer = vehicle->throttle = vehicle->brake = 0.0f;
    if (why.empty()) {
      glm::vec3 p = vehicle->object().position();
      why = "at " + fmt(p.x) + " " + fmt(p.y) + " " + fmt(p.z) + ", " + fmt(glm::distance(p, goal)) +
            " m from it after " + fmt(timeout) + " s (" + std::to_string(pilot.replans()) + " plans)";
    }
  }
  r.check(arrived,
          "the vehicle " + std::string(volume ? "inside " : "at ") + w[0] + " within " + fmt(timeout) + " s",
          why);
}

void key(ScenarioRunner& r, const Words& w) {
  words(r, w, 2, 2, "key NAME down|up");
  auto k = drive_key_named(w[0]);
  if (!k) r.malformed("unknown key '" + w[0] + "' (Up, Down, Left, Right, W, A, S, D, Space)");
  driving_rig(r).input->set_key(*k, up_or_down(r, w[1]));
}

void touch(ScenarioRunner& r, const Words& w) {
  words(r, w, 3, 4, "touch X Y down|up [FINGER]");
  glm::vec2 p(static_cast<float>(r.number(w[0])), static_cast<float>(r.number(w[1])));
  if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1)
    r.malformed("touch takes a position in screen fractions, 0 to 1");
  bool down = up_or_down(r, w[2]);
  long long finger = w.size() == 4 ? r.integer(w[3]) : 0;
  if (finger < 0 || finger > 9) r.malformed("touch takes a finger from 0 to 9");
  DrivingRig& rig = driving_rig(r);
  rig.input->touch(static_cast<int>(finger), p, down);
  // Finger 0 is also the pointer the scripts read and the UI's, as a player's first finger is.
  if (finger == 0) rig.primary.event(r.engine(), rig.ui, p, rig.screen, down);
}

void tilt(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 1, "tilt VALUE|none");
  DrivingRig& rig = driving_rig(r);
  if (w[0] == "none")
    rig.input->set_tilt(std::nullopt);
  else
    rig.input->set_tilt(static_cast<float>(r.number(w[0])));
}

void physics(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 1, "physics on");
  if (w[0] != "on") r.malformed("physics takes 'on'");
  enable_physics(r);
}

void expect_inside(ScenarioRunner& r, const Words& w) {
  words(r, w, 3, 3, "expect inside REF VOLUME true|false");
  Physics* physics = driving_rig(r).physics();
  if (!physics) throw ScenarioError("expect inside needs the physics: put 'physics on' before it");
  GameObject& o = r.resolve(w[0]);
  BoxCollider& volume = volume_of(r, w[1]);
  bool inside = physics->touching(o, &volume);
  r.check(inside == r.flag(w[2]), w[0] + " inside " + w[1] + " " + w[2], inside ? "true" : "false");
}

[[maybe_unused]] const bool registered = [] {
  // Driving set up as the window sets it up, the physics off until `physics on`.
  ScenarioRunner::add_setup(
      [](ScenarioRunner& r) {
        DrivingRig& rig = driving_rig(r);
        rig.driving = attach_driving(r.engine(), *rig.input, false);
      },
      ScenarioRunner::SetupStage::driving);
  ScenarioRunner::add_command("physics", physics);
  ScenarioRunner::add_command("drive", drive);
  ScenarioRunner::add_command("key", key);
  ScenarioRunner::add_command("touch", touch);
  ScenarioRunner::add_command("tilt", tilt);
  ScenarioRunner::add_command("expect inside", expect_inside);
  return true;
}();

}  // namespace

DrivingRig& driving_rig(ScenarioRunner& runner) { return runner.state<DrivingRig>("driving"); }

Physics& enable_physics(ScenarioRunner& runner) { return driving_rig(runner).driving->switch_on(); }

}  // namespace hl
