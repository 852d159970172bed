#include "hl/driving_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "hl/engine.h"
#include "hl/reflect.h"
#include "hl/ui_input.h"
#include "hl/vehicle_camera.h"

namespace hl {

HAULAGE_REGISTER(DrivingControls, t) { (void)t; }

namespace {

float approach(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

DrivingController* active_vehicle(Engine& engine) {
  // The first object down the scenes whose first driving controller is enabled, on a rigid body.
  for (DrivingController* d : engine.components_of<DrivingController>()) {
    const GameObject& o = d->object();
    if (d->enabled() && o.active_in_hierarchy() && o.get_component<DrivingController>() == d &&
        o.get_component<RigidBody>())
      return d;
  }
  return nullptr;
}

std::optional<DriveKey> drive_key_named(std::string_view name) {
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  if (n == "up" || n == "w") return DriveKey::accelerate;
  if (n == "down" || n == "s") return DriveKey::brake;
  if (n == "left" || n == "a") return DriveKey::left;
  if (n == "right" || n == "d") return DriveKey::right;
  if (n == "space") return DriveKey::handbrake;
  return std::nullopt;
}

const char* drive_key_name(DriveKey key) {
  switch (key) {
    case DriveKey::accelerate:
      return "Up";
    case DriveKey::brake:
      return "Down";
    case DriveKey::left:
      return "Left";
    case DriveKey::right:
      return "Right";
    case DriveKey::handbrake:
      return "Space";
  }
  return "Up";
}

void DrivingInput::set_key(DriveKey key, bool down) { keys_[static_cast<int>(key)] = down; }

Box OnScreenControl::box(const Display& display) const {
  return {display.dp_at(center - half), display.dp_at(center + half)};
}

// In dp, in the bottom corners of the safe area: the wheel or the steering buttons on the left,
// the pedals on the right. A screen too small for them at full size takes them smaller, so that
// they never lie on each other.
void DrivingInput::layout() {
  using K = OnScreenControl::Kind;
  controls_.clear();
  const Box safe = display_.safe();
  const glm::vec2 room = safe.size();
  // Both groups side by side take 360 dp across; the pedals, with the row of buttons the scenes
  // put above them, some 240 dp up from the bottom.
  const float k = std::min({1.0f, room.x / 360.0f, room.y / 240.0f});
  const float margin = 16.0f * k;
  auto add = [&](K kind, glm::vec2 centre_dp, glm::vec2 half_dp) {
    const glm::vec2 screen = display_.size_dp();
    controls_.push_back({kind, centre_dp / screen, half_dp / screen, false});
  };
  auto from_left = [&](float x, float half_h) {
    return glm::vec2(safe.lo.x + margin + x, safe.hi.y - margin - half_h);
  };
  auto from_right = [&](float x, float half_h) {
    return glm::vec2(safe.hi.x - margin - x, safe.hi.y - margin - half_h);
  };
  if (scheme_ == 0) {
    const float r = 64.0f * k;
    add(K::wheel, from_left(r, r), glm::vec2(r));
  }
  if (scheme_ == 1) {
    const float h = 36.0f * k;
    add(K::left, from_left(h, h), glm::vec2(h));
    add(K::right, from_left(3.0f * h + margin, h), glm::vec2(h));
  }
  const glm::vec2 go(32.0f * k, 56.0f * k), stop(32.0f * k, 36.0f * k);
  add(K::accelerate, from_right(go.x, go.y), go);
  add(K::brake, from_right(2.0f * go.x + margin + stop.x, stop.y), stop);
  // The camera's view, above the brake pedal and below the row of buttons over the pedals.
  const glm::vec2 view(32.0f * k, 16.0f * k);
  add(K::view, from_right(2.0f * go.x + margin + view.x, 2.0f * stop.y + margin + view.y), view);
  laid_out_ = display_;
}

void DrivingInput::find_covered(Engine& engine) {
  widgets_in_draw_order(engine, widgets_);
  for (auto& c : controls_) {
    const Box b = c.box(display_);
    const glm::vec2 centre = (b.lo + b.hi) * 0.5f;
    c.covered = std::any_of(widgets_.begin(), widgets_.end(),
                            [&](Widget* w) { return takes_press(*w, centre, display_); });
  }
  widgets_.clear();  // what the list points at may go before the next frame
}

int DrivingInput::control_at(glm::vec2 p) const {
  const glm::vec2 at = display_.dp_at(p);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const auto& c = controls_[i];
    if (c.covered) continue;
    const Box b = c.box(display_);
    if (c.kind == OnScreenControl::Kind::wheel) {
      // The wheel is round: a press a little beyond its rim still takes it.
      const glm::vec2 centre = (b.lo + b.hi) * 0.5f;
      if (glm::length(at - centre) <= b.size().y * 0.5f * 1.15f) return static_cast<int>(i);
    } else if (b.contains(at)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool DrivingInput::on_control(glm::vec2 position) const { return shown_ && control_at(position) >= 0; }

float DrivingInput::angle_on_wheel(const OnScreenControl& wheel, glm::vec2 p) const {
  glm::vec2 d = display_.dp_at(p) - display_.dp_at(wheel.center);
  return glm::degrees(std::atan2(d.y, d.x));  // screen y points down: clockwise is positive
}

void DrivingInput::touch(int finger, glm::vec2 position, bool down) {
  auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
  if (!down) {
    if (it != fingers_.end()) fingers_.erase(it);
    return;
  }
  if (it == fingers_.end()) {
    Finger f{finger, position, shown_ ? control_at(position) : -1};
    if (f.control >= 0 && controls_[static_cast<std::size_t>(f.control)].kind == OnScreenControl::Kind::wheel)
      f.last_angle = angle_on_wheel(controls_[static_cast<std::size_t>(f.control)], position);
    fingers_.push_back(f);
    return;
  }
  it->pos = position;
  if (it->control >= 0 &&
      controls_[static_cast<std::size_t>(it->control)].kind == OnScreenControl::Kind::wheel) {
    float a = angle_on_wheel(controls_[static_cast<std::size_t>(it->control)], position);
    float turn = std::remainder(a - it->last_angle, 360.0f);
    wheel_angle_ = std::clamp(wheel_angle_ + turn, -settings_.wheel_lock, settings_.wheel_lock);
    it->last_angle = a;
  }
}

void DrivingInput::update(Engine& engine, float real_dt) {
  using K = OnScreenControl::Kind;
  int scheme = std::clamp(DrivingController::mobile_input_scheme(), 0, 2);
  if (scheme != scheme_ || laid_out_ != display_) {
    scheme_ = scheme;
    layout();
    for (auto& f : fingers_) f.control = -1;  // the controls under them have moved
  }
  DrivingController* vehicle = active_vehicle(engine);
  // The controls are shown with the object that carries them; a scene without such an object
  // shows them whenever it has a player vehicle.
  const auto markers = engine.components_of<DrivingControls>();
  const bool marker_active = std::any_of(
      markers.begin(), markers.end(), [](DrivingControls* m) { return m->object().active_in_hierarchy(); });
  shown_ = !markers.empty() ? marker_active : vehicle != nullptr;
  for (VehicleCamera* cam : engine.components_of<VehicleCamera>()) cam->high_view = high_view_;
  if (!shown_)
    for (auto& f : fingers_) f.control = -1;
  for (auto& c : controls_) c.covered = false;
  const bool any_key = std::any_of(std::begin(keys_), std::end(keys_), [](bool down) { return down; });
  if (shown_ && (any_key || !fingers_.empty() || tilt_ || hover_)) find_covered(engine);

  for (auto& c : controls_) c.pressed = false;
  for (const auto& f : fingers_)
    if (f.control >= 0 && !controls_[static_cast<std::size_t>(f.control)].covered)
      controls_[static_cast<std::size_t>(f.control)].pressed = true;
  auto pressed = [&](K kind) {
    return std::any_of(controls_.begin(), controls_.end(),
                       [&](const OnScreenControl& c) { return c.kind == kind && c.pressed; });
  };
  // What a finger could reach now: a control of the kind shown and not covered; any control for
  // what the scheme does without one (the tilt scheme's steering, the handbrake).
  auto reachable = [&](std::optional<K> kind) {
    return shown_ && std::any_of(controls_.begin(), controls_.end(), [&](const OnScreenControl& c) {
             return !c.covered && (!kind || c.kind == *kind);
           });
  };
  const bool any_reachable = reachable(std::nullopt);

  // Each new press on the view control changes the view; the cameras take it next frame.
  if (pressed(K::view) && !view_held_) high_view_ = !high_view_;
  view_held_ = pressed(K::view);

  wheel_held_ = pressed(K::wheel);
  if (!wheel_held_) wheel_angle_ = approach(wheel_angle_, 0.0f, settings_.wheel_return * real_dt);

  // Each key stands in for the control a finger would use.
  auto key = [&](DriveKey k) {
    if (!keys_[static_cast<int>(k)]) return false;
    switch (k) {
      case DriveKey::accelerate:
        return reachable(K::accelerate);
      case DriveKey::brake:
        return reachable(K::brake);
      case DriveKey::left:
        return scheme_ == 0 ? reachable(K::wheel) : scheme_ == 1 ? reachable(K::left) : any_reachable;
      case DriveKey::right:
        return scheme_ == 0 ? reachable(K::wheel) : scheme_ == 1 ? reachable(K::right) : any_reachable;
      case DriveKey::handbrake:
        return any_reachable;
    }
    return false;
  };
  float digital = 0.0f;
  if (key(DriveKey::right) || pressed(K::right)) digital += 1.0f;
  if (key(DriveKey::left) || pressed(K::left)) digital -= 1.0f;
  button_steer_ = approach(button_steer_, digital,
                           (digital != 0.0f ? settings_.steer_rate : settings_.steer_return) * real_dt);

  float steer = button_steer_;
  if (scheme_ == 0) steer += wheel_angle_ / settings_.wheel_lock;
  if (scheme_ == 2 && any_reachable) {
    if (tilt_) {
      steer += std::clamp(*tilt_ / settings_.tilt_full, -1.0f, 1.0f);
    } else {
      // No accelerometer: the pointer's position across the screen stands in for the tilt. A
      // finger on a pedal does not steer; with none elsewhere the last steering holds.
      std::optional<float> x;
      for (const auto& f : fingers_)
        if (f.control < 0) x = f.pos.x;
      if (!x && hover_) x = hover_->x;
      if (x) {
        float off = (*x - 0.5f) * 2.0f;
        float dz = settings_.pointer_tilt_dead_zone * 2.0f;
        pointer_steer_ = std::abs(off) <= dz
                             ? 0.0f
                             : std::clamp((off - std::copysign(dz, off)) / (1.0f - dz), -1.0f, 1.0f);
      }
      steer += pointer_steer_;
    }
  }
  steer_ = std::clamp(steer, -1.0f, 1.0f);
  throttle_ = (key(DriveKey::accelerate) || pressed(K::accelerate)) ? 1.0f : 0.0f;
  brake_ = (key(DriveKey::brake) || pressed(K::brake)) ? 1.0f : 0.0f;

  if (vehicle && !suspended_) {
    vehicle->steer = steer_;
    vehicle->throttle = throttle_;
    vehicle->brake = brake_;
    vehicle->handbrake = key(DriveKey::handbrake);
  }
}

}  // namespace hl
