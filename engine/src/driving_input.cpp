#include "hl/driving_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "hl/engine.h"
#include "hl/reflect.h"

namespace hl {

HAULAGE_REGISTER(DrivingControls, t) { (void)t; }

namespace {

template <class F>
bool walk(GameObject& o, F&& visit) {
  if (!o.active_in_hierarchy()) return false;
  if (visit(o)) return true;
  for (const auto& c : o.children())
    if (walk(*c, visit)) return true;
  return false;
}

template <class F>
void walk_all(GameObject& o, F&& visit) {
  visit(o);
  for (const auto& c : o.children()) walk_all(*c, visit);
}

float approach(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

DrivingController* active_vehicle(Engine& engine) {
  DrivingController* found = nullptr;
  for (Scene* s : engine.scenes()) {
    if (!s) continue;
    for (const auto& r : s->roots) {
      bool hit = walk(*r, [&](GameObject& o) {
        auto* d = o.get_component<DrivingController>();
        if (d && d->enabled() && o.get_component<RigidBody>()) found = d;
        return found != nullptr;
      });
      if (hit) return found;
    }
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

// Sizes are in screen heights so the controls keep their shape on any window; x positions are
// measured from the left or right edge in screen heights too.
void DrivingInput::layout() {
  using K = OnScreenControl::Kind;
  controls_.clear();
  const float a = aspect_;
  auto from_left = [&](float h) { return h / a; };
  auto from_right = [&](float h) { return 1.0f - h / a; };
  auto add = [&](K kind, float x, float y, float half_w_h, float half_h_h) {
    controls_.push_back({kind, {x, y}, {half_w_h / a, half_h_h}, false});
  };
  if (scheme_ == 0) add(K::wheel, from_left(0.28f), 0.74f, 0.2f, 0.2f);
  if (scheme_ == 1) {
    add(K::left, from_left(0.16f), 0.80f, 0.1f, 0.1f);
    add(K::right, from_left(0.42f), 0.80f, 0.1f, 0.1f);
  }
  add(K::accelerate, from_right(0.14f), 0.76f, 0.09f, 0.16f);
  add(K::brake, from_right(0.34f), 0.82f, 0.09f, 0.1f);
  laid_out_aspect_ = aspect_;
}

int DrivingInput::control_at(glm::vec2 p) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const auto& c = controls_[i];
    glm::vec2 d = p - c.center;
    if (c.kind == OnScreenControl::Kind::wheel) {
      // The wheel is round on screen: measure in screen heights, a little beyond its rim.
      glm::vec2 h(d.x * aspect_, d.y);
      if (glm::length(h) <= c.half.y * 1.15f) return static_cast<int>(i);
    } else if (std::abs(d.x) <= c.half.x && std::abs(d.y) <= c.half.y) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool DrivingInput::on_control(glm::vec2 position) const { return shown_ && control_at(position) >= 0; }

float DrivingInput::angle_on_wheel(const OnScreenControl& wheel, glm::vec2 p) const {
  glm::vec2 d = p - wheel.center;
  return glm::degrees(std::atan2(d.y, d.x * aspect_));  // screen y points down: clockwise is positive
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
  if (scheme != scheme_ || aspect_ != laid_out_aspect_) {
    scheme_ = scheme;
    layout();
    for (auto& f : fingers_) f.control = -1;  // the controls under them have moved
  }
  DrivingController* vehicle = active_vehicle(engine);
  // The controls are shown with the object that carries them; a scene without such an object
  // shows them whenever it has a player vehicle.
  bool any_marker = false;
  bool marker_active = false;
  for (Scene* s : engine.scenes()) {
    if (!s) continue;
    for (const auto& r : s->roots)
      walk_all(*r, [&](GameObject& o) {
        if (!o.get_component<DrivingControls>()) return;
        any_marker = true;
        marker_active = marker_active || o.active_in_hierarchy();
      });
  }
  shown_ = any_marker ? marker_active : vehicle != nullptr;
  if (!shown_)
    for (auto& f : fingers_) f.control = -1;

  for (auto& c : controls_) c.pressed = false;
  for (const auto& f : fingers_)
    if (f.control >= 0) controls_[static_cast<std::size_t>(f.control)].pressed = true;
  auto pressed = [&](K kind) {
    return std::any_of(controls_.begin(), controls_.end(),
                       [&](const OnScreenControl& c) { return c.kind == kind && c.pressed; });
  };

  wheel_held_ = pressed(K::wheel);
  if (!wheel_held_) wheel_angle_ = approach(wheel_angle_, 0.0f, settings_.wheel_return * real_dt);

  auto key = [&](DriveKey k) { return keys_[static_cast<int>(k)]; };
  float digital = 0.0f;
  if (key(DriveKey::right) || pressed(K::right)) digital += 1.0f;
  if (key(DriveKey::left) || pressed(K::left)) digital -= 1.0f;
  button_steer_ = approach(button_steer_, digital,
                           (digital != 0.0f ? settings_.steer_rate : settings_.steer_return) * real_dt);

  float steer = button_steer_;
  if (scheme_ == 0) steer += wheel_angle_ / settings_.wheel_lock;
  if (scheme_ == 2) {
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
