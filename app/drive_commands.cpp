// Scenario commands for driving through the physics:
//   physics on                    simulate the scenes (vehicles, solids, trigger volumes) from now on
//   drive REF [TIMEOUT]           the autopilot drives the player's vehicle into REF's trigger volume
//                                 (REF without a collider: to within 5 m of it, on the ground)
//   key NAME down|up              a driving key (Up/W, Down/S, Left/A, Right/D, Space)
//   touch X Y down|up [FINGER]    a finger on the screen at screen fractions X, Y
//   tilt VALUE|none               the device's sideways tilt in g, or no accelerometer
//   hover X Y|none                where the mouse is with no button held (the tilt scheme's stand-in)
//   screen W H [D [L T R B]]      the screen's size in pixels, its pixels per dp, its safe area (dp)
//   pause, resume                 the app goes to the background / comes back
//   expect inside REF VOLUME true|false   the physics found REF's body in VOLUME in its last step
#include <cmath>
#include <cstdio>
#include <sstream>

#include "autopilot.h"
#include "hl/engine.h"
#include "player.h"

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

FrameTask drive(ScenarioRunner& r, Words w) {
  words(r, w, 1, 2, "drive REF [TIMEOUT]");
  Player& rig = player_of(r);
  Physics* physics = rig.physics();
  if (!physics) throw ScenarioError("drive needs the physics: put 'physics on' before it");
  constexpr double kLongest = 1e6;  // seconds
  double timeout = w.size() == 2 ? r.number(w[1], 0.0, kLongest) : 90.0;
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
    co_await r.frames(1);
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

glm::vec2 screen_point(ScenarioRunner& r, const std::string& x, const std::string& y, const char* what) {
  glm::vec2 p(static_cast<float>(r.number(x)), static_cast<float>(r.number(y)));
  if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1))
    r.malformed(std::string(what) + " takes a position in screen fractions, 0 to 1");
  return p;
}

void key(ScenarioRunner& r, const Words& w) {
  words(r, w, 2, 2, "key NAME down|up");
  auto k = drive_key_named(w[0]);
  if (!k) r.malformed("unknown key '" + w[0] + "' (Up, Down, Left, Right, W, A, S, D, Space)");
  play_input(r.engine(), player_of(r), input::Key{*k, up_or_down(r, w[1])});
}

void touch(ScenarioRunner& r, const Words& w) {
  words(r, w, 3, 4, "touch X Y down|up [FINGER]");
  glm::vec2 p = screen_point(r, w[0], w[1], "touch");
  bool down = up_or_down(r, w[2]);
  long long finger = w.size() == 4 ? r.integer(w[3]) : 0;
  if (finger < 0 || finger > 9) r.malformed("touch takes a finger from 0 to 9");
  play_input(r.engine(), player_of(r), input::Touch{static_cast<int>(finger), p, down});
}

void tilt(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 1, "tilt VALUE|none");
  std::optional<float> g;
  if (w[0] != "none") g = static_cast<float>(r.number(w[0]));
  play_input(r.engine(), player_of(r), input::Tilt{g});
}

void hover(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 2, "hover X Y|none");
  input::Hover h;
  if (w.size() == 2)
    h.position = screen_point(r, w[0], w[1], "hover");
  else if (w[0] != "none")
    r.malformed("usage: hover X Y|none");
  play_input(r.engine(), player_of(r), h);
}

void screen(ScenarioRunner& r, const Words& w) {
  constexpr const char* kUsage = "screen W H [PIXELS_PER_DP [LEFT TOP RIGHT BOTTOM]]";
  words(r, w, 2, 7, kUsage);
  if (w.size() != 2 && w.size() != 3 && w.size() != 7) r.malformed(std::string("usage: ") + kUsage);
  long long width = r.integer(w[0]), height = r.integer(w[1]);
  constexpr long long kMost = 16384;
  if (width < 1 || height < 1 || width > kMost || height > kMost)
    r.malformed("screen takes a width and a height from 1 to 16384 pixels");
  input::Screen s;
  s.pixels = {static_cast<int>(width), static_cast<int>(height)};
  if (w.size() >= 3) {
    double density = r.number(w[2]);
    if (!(density >= 0.25 && density <= 16)) r.malformed("screen takes from 0.25 to 16 pixels per dp");
    s.pixels_per_dp = static_cast<float>(density);
  }
  if (w.size() == 7) {
    float inset[4];
    for (int i = 0; i < 4; ++i) {
      double v = r.number(w[static_cast<std::size_t>(3 + i)]);
      if (!(v >= 0 && v <= 1000)) r.malformed("screen takes safe-area insets from 0 to 1000 dp");
      inset[i] = static_cast<float>(v);
    }
    s.safe_area = {inset[0], inset[1], inset[2], inset[3]};
  }
  play_input(r.engine(), player_of(r), s);
}

void background(ScenarioRunner& r, const Words& w, bool paused) {
  words(r, w, 0, 0, paused ? "pause" : "resume");
  play_input(r.engine(), player_of(r), input::Background{paused});
}

void physics(ScenarioRunner& r, const Words& w) {
  words(r, w, 1, 1, "physics on");
  if (w[0] != "on") r.malformed("physics takes 'on'");
  enable_physics(r);
}

void expect_inside(ScenarioRunner& r, const Words& w) {
  words(r, w, 3, 3, "expect inside REF VOLUME true|false");
  Physics* physics = player_of(r).physics();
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
        Player& player = player_of(r);
        player.driving = attach_driving(r.engine(), player.input, false);
        player.recorder = r.recorder();
        player.store_host = r.options().store_host;
      },
      ScenarioRunner::SetupStage::driving);
  ScenarioRunner::add_command("physics", physics);
  ScenarioRunner::add_frame_command("drive", drive);
  // The player's input: recorded by what it gives, in the same words.
  ScenarioRunner::add_command("key", key, false);
  ScenarioRunner::add_command("touch", touch, false);
  ScenarioRunner::add_command("tilt", tilt, false);
  ScenarioRunner::add_command("hover", hover, false);
  ScenarioRunner::add_command("screen", screen, false);
  ScenarioRunner::add_command(
      "pause", [](ScenarioRunner& r, const Words& w) { background(r, w, true); }, false);
  ScenarioRunner::add_command(
      "resume", [](ScenarioRunner& r, const Words& w) { background(r, w, false); }, false);
  ScenarioRunner::add_command("expect inside", expect_inside);
  return true;
}();

}  // namespace

Player& player_of(ScenarioRunner& runner) { return runner.state<Player>("player"); }

Physics& enable_physics(ScenarioRunner& runner) { return player_of(runner).driving->switch_on(); }

}  // namespace hl
