/*
 * Implements the run-time behaviour of the built-in components and registers the fields that scene
 * files set on them. The tick methods advance sounds, keyframe animations and waypoint travel by
 * the time step they are given, the latter two writing the result straight to their object. Slider
 * and button calls check state first and then run the handlers bound to the widget. The listener
 * volume and the input scheme are kept per process, not per component, so a change is seen by
 * every reader.
 */
#include "hl/components.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine_internal.h"
#include "hl/engine.h"
#include "hl/reflect.h"

namespace hl {
namespace {
float g_listener_volume = 1.0f;
int g_input_scheme = 0;
}  // namespace

// Playing again while a clip sounds starts its count over, so the full clip_length has to pass
// before it ends.
void AudioSource::play() {
  playing_ = true;
  played_ = 0.0f;
}
void AudioSource::stop() { playing_ = false; }
void AudioSource::tick(float unscaled_dt) {
  // A looping source never ends by itself: only stop() clears playing_.
  if (!playing_ || loop) return;
  played_ += unscaled_dt;
  if (played_ >= clip_length) playing_ = false;
}
float AudioSource::listener_volume() { return g_listener_volume; }
void AudioSource::set_listener_volume(float volume) { g_listener_volume = volume; }

int DrivingController::mobile_input_scheme() { return g_input_scheme; }
void DrivingController::set_mobile_input_scheme(int scheme) { g_input_scheme = scheme; }

void Animator::on_enabled_changed(bool enabled) {
  // Each enabling replays the animation from time 0 instead of resuming where it was disabled.
  if (enabled) time_ = 0.0f;
}

void Animator::tick(float dt) {
  if (keys.empty()) return;
  time_ += dt;
  float len = length();
  float t = time_;
  // With a length of 2 and time_ at 5, a looping animation is sampled at 1, while one that does
  // not loop is held at 2, its last pose.
  if (loop && len > 0.0f) t = std::fmod(t, len);
  t = std::min(t, len);
  // The first key at or after t ends the segment and the key before it starts it, which needs keys
  // sorted by time.
  auto next = std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.time >= t; });
  const Keyframe* a = &keys.front();
  const Keyframe* b = a;
  if (next == keys.end()) {
    a = b = &keys.back();
  } else if (next != keys.begin()) {
    a = &*(next - 1);
    b = &*next;
  } else {
    a = b = &*next;
  }
  float span = b->time - a->time;
  // Between keys at 1 and 3, t = 1.5 gives 0.25. Where both ends are the same key or share a time,
  // 1 avoids dividing by zero.
  float f = span > 0.0f ? (t - a->time) / span : 1.0f;
  GameObject& o = object();
  o.local_position = glm::mix(a->position, b->position, f);
  o.local_rotation =
      glm::slerp(glm::quat(glm::radians(a->rotation)), glm::quat(glm::radians(b->rotation)), f);
}

void BoxCollider::on_enabled_changed(bool enabled) {
  detail::EngineImpl* engine = detail::EngineImpl::current();
  // There may be no current engine, and then there are no overlaps to forget.
  if (!enabled && engine) engine->forget_overlaps(*this);
}

void WaypointFollower::tick(float dt) {
  if (points.empty()) return;
  GameObject& o = object();
  float travel = speed * dt;
  // One tick may pass several points: at speed 10 and dt 0.5 it has 5 to travel, so a point 2 away
  // is reached and the other 3 go towards the next.
  while (travel > 0.0f && next_ < static_cast<int>(points.size())) {
    glm::vec3 target = points[static_cast<std::size_t>(next_)];
    glm::vec3 pos = o.position();
    glm::vec3 to = target - pos;
    float dist = glm::length(to);
    if (dist <= travel) {
      o.set_position(target);
      travel -= dist;
      ++next_;
      if (next_ >= static_cast<int>(points.size()) && loop) next_ = 0;
      // A looping path of one point, already reached, uses up no travel, so without this the loop
      // would not end.
      if (dist == 0.0f && points.size() == 1) break;
    } else {
      glm::vec3 dir = to / dist;
      o.set_position(pos + dir * travel);
      // Face the direction of travel on the ground plane.
      if (std::abs(dir.x) + std::abs(dir.z) > 1e-6f)
        o.set_rotation(glm::angleAxis(std::atan2(dir.x, dir.z), glm::vec3(0, 1, 0)));
      travel = 0.0f;
    }
  }
}

void Slider::set_value(float value) {
  float v = std::clamp(value, min_value, max_value);
  // Compared after clamping: at 1 in a range of 0 to 1, setting 3 changes nothing and calls no
  // handler. The new value is stored before the call, so a handler that sets it again does not
  // recurse.
  if (v == value_) return;
  value_ = v;
  if (on_value_changed) on_value_changed(v);
}
void Slider::set_value_silently(float value) { value_ = std::clamp(value, min_value, max_value); }

// Tells whether the button accepted the action, not whether a handler ran: a usable button with no
// handlers still returns true.
bool Button::run(const std::vector<std::function<void()>>& handlers) {
  if (!interactable || !object().active_in_hierarchy() || !enabled()) return false;
  auto copy = handlers;  // a handler may rebind the button
  for (auto& h : copy)
    if (h) h();
  return true;
}
bool Button::press() { return run(on_click); }
// The preference is read only while an engine exists; without one, no choice counts as chosen.
bool StoredChoice::chosen() const { return Engine::exists() && prefs::get_int(key) == value; }
bool Button::pointer_down() { return run(on_pointer_down); }
bool Button::pointer_up() { return run(on_pointer_up); }

// Built-in component types, with the fields scene files set.
HAULAGE_REGISTER(Camera, t) {
  t.field("field_of_view", &Camera::field_of_view).field("near_plane", &Camera::near_plane);
  t.field("far_plane", &Camera::far_plane).field("depth", &Camera::depth);
}
HAULAGE_REGISTER(AudioSource, t) {
  t.field("clip", &AudioSource::clip).field("clip_length", &AudioSource::clip_length);
  t.field("volume", &AudioSource::volume).field("loop", &AudioSource::loop);
  t.field("play_on_awake", &AudioSource::play_on_awake);
}
HAULAGE_REGISTER(Animator, t) { t.field("loop", &Animator::loop); }
HAULAGE_REGISTER(BoxCollider, t) {
  t.field("is_trigger", &BoxCollider::is_trigger).field("center", &BoxCollider::center);
  t.field("size", &BoxCollider::size);
}
HAULAGE_REGISTER(RigidBody, t) {
  t.field("mass", &RigidBody::mass).field("drag", &RigidBody::drag);
  t.field("is_kinematic", &RigidBody::is_kinematic);
}
HAULAGE_REGISTER(DrivingController, t) { t.field("max_speed", &DrivingController::max_speed); }
HAULAGE_REGISTER(WaypointFollower, t) {
  t.field("speed", &WaypointFollower::speed).field("loop", &WaypointFollower::loop);
}
template <class W>
void describe_widget(TypeBuilder<W>& t) {
  // Naming the members through W lets each widget type register these shared fields as its own.
  t.field("anchor", &W::anchor).field("offset", &W::offset);
  t.field("area", &W::area).field("color", &W::color);
}
HAULAGE_REGISTER(Text, t) {
  describe_widget(t);
  t.field("text", &Text::text).field("font_size", &Text::font_size);
}
HAULAGE_REGISTER(Image, t) {
  describe_widget(t);
  t.field("fill_amount", &Image::fill_amount).field("sprite", &Image::sprite);
}
HAULAGE_REGISTER(Slider, t) {
  describe_widget(t);
  t.field("min_value", &Slider::min_value).field("max_value", &Slider::max_value);
}
HAULAGE_REGISTER(Button, t) {
  describe_widget(t);
  t.field("interactable", &Button::interactable).field("label", &Button::label);
  t.field("font_size", &Button::font_size).field("label_anchor", &Button::label_anchor);
}
HAULAGE_REGISTER(StoredChoice, t) { t.field("key", &StoredChoice::key).field("value", &StoredChoice::value); }
HAULAGE_REGISTER(Shape, t) {
  t.field("kind", &Shape::kind).field("size", &Shape::size).field("color", &Shape::color);
}
HAULAGE_REGISTER(Model, t) {
  t.field("kind", &Model::kind).field("size", &Model::size).field("color", &Model::color);
  t.field("variant", &Model::variant);
}

}  // namespace hl

namespace hl {
// Referenced by the engine so that this file, and with it the registrations above, is always linked.
void link_builtin_components() {}
}  // namespace hl
