// Built-in components. Each field carries its unit; defaults are what a fresh component has.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "hl/enum_names.h"
#include "hl/object.h"

namespace hl {

class Camera : public Component {
 public:
  const char* type_name() const override { return "Camera"; }
  float field_of_view = 60.0f;  // vertical, degrees
  float near_plane = 0.3f;      // metres
  float far_plane = 1000.0f;    // metres
  int depth = 0;                // the enabled camera with the highest depth draws the view
};

class AudioSource : public Component {
 public:
  const char* type_name() const override { return "AudioSource"; }
  std::string clip;          // sound name, resolved by the audio backend
  float clip_length = 1.0f;  // seconds; a clip that does not loop stops playing after this long
  float volume = 1.0f;       // 0..1, scaled by the global listener volume
  bool loop = false;
  bool play_on_awake = false;

  void play();  // plays from the start
  void stop();
  [[nodiscard]] bool is_playing() const { return playing_; }
  void tick(float unscaled_dt);

  // The global listener volume that scales every sound.
  static float listener_volume();
  static void set_listener_volume(float volume);

 private:
  bool playing_ = false;
  float played_ = 0.0f;
};

// A keyframed transform animation. Enabling the animator plays it from the start in game time;
// a clip that does not loop holds its last key.
struct Keyframe {
  float time = 0.0f;         // seconds from the start of the clip
  glm::vec3 position{0.0f};  // local position, metres
  glm::vec3 rotation{0.0f};  // local Euler angles, degrees
};

class Animator : public Component {
 public:
  const char* type_name() const override { return "Animator"; }
  std::vector<Keyframe> keys;
  bool loop = false;
  [[nodiscard]] float length() const { return keys.empty() ? 0.0f : keys.back().time; }
  [[nodiscard]] float clip_time() const { return time_; }
  void tick(float dt);
  void rewind() { time_ = 0.0f; }

 protected:
  void on_enabled_changed(bool enabled) override;

 private:
  float time_ = 0.0f;
};

class BoxCollider : public Component {
 public:
  const char* type_name() const override { return "BoxCollider"; }
  bool is_trigger = false;
  glm::vec3 center{0.0f};  // local offset, metres
  glm::vec3 size{1.0f};    // local extents, metres

 protected:
  void on_enabled_changed(bool enabled) override;
};

class RigidBody : public Component {
 public:
  const char* type_name() const override { return "RigidBody"; }
  float mass = 1.0f;  // kg
  float drag = 0.0f;  // linear drag rate, per second: speed decays as v * e^(-drag * t)
  bool is_kinematic = false;
  glm::vec3 velocity{0.0f};  // m/s
};

// The driving controller of a player vehicle. The mobile input scheme is process-wide.
class DrivingController : public Component {
 public:
  const char* type_name() const override { return "DrivingController"; }
  float max_speed = 30.0f;  // km/h
  // Player input, -1..1 (steer), 0..1 (throttle, brake); filled by the input layer.
  float steer = 0.0f;
  float throttle = 0.0f;
  float brake = 0.0f;
  bool handbrake = false;
  // What the vehicle is doing, for its look and sound; written by the driving each tick, never
  // read by gameplay.
  float speed = 0.0f;        // m/s along its forward direction, negative backwards
  float wheel_angle = 0.0f;  // radians the wheels have rolled, kept within one turn
  float steer_angle = 0.0f;  // radians of the front wheels, + to the right

  static int mobile_input_scheme();  // 0 steering wheel, 1 touch buttons, 2 tilt
  static void set_mobile_input_scheme(int scheme);
};

// Moves its object along a path of points at a constant speed while enabled.
class WaypointFollower : public Component {
 public:
  const char* type_name() const override { return "WaypointFollower"; }
  std::vector<glm::vec3> points;  // world positions, metres
  float speed = 8.0f;             // m/s
  bool loop = true;
  [[nodiscard]] int next_point() const { return next_; }
  void tick(float dt);

 private:
  int next_ = 0;
};

// How a widget finds the box it is laid out in.
enum class LayoutArea {
  parent,  // the box of the nearest ancestor with a widget, or the safe area when there is none
  safe,    // the screen less its safe-area insets
  screen,  // the whole screen: backdrops that reach under a notch
};
constexpr auto enum_names(LayoutArea) {
  return enum_table<LayoutArea>(
      {{"parent", LayoutArea::parent}, {"safe", LayoutArea::safe}, {"screen", LayoutArea::screen}});
}

// Screen-space widgets, laid out in density-independent pixels (hl/ui_layout.h). A widget's edges
// sit at the `anchor` fractions of its container (left, top, right, bottom; 0,0 is the top-left),
// moved by `offset` dp (x to the right, y down): anchors 0.5 with offsets -60, -20, 60, 20 make a
// 120x40 dp box at the middle, anchors 0,0,1,1 with no offsets fill the container. What a widget
// contains is laid out in its box, kept inside the safe area.
class Widget : public Component {
 public:
  glm::vec4 anchor{0.0f, 0.0f, 1.0f, 1.0f};  // fractions of the container
  glm::vec4 offset{0.0f};                    // dp
  LayoutArea area = LayoutArea::parent;
  glm::vec4 color{1.0f};
};

class Text : public Widget {
 public:
  const char* type_name() const override { return "Text"; }
  std::string text;
  float font_size = 16.0f;  // dp
};

class Image : public Widget {
 public:
  const char* type_name() const override { return "Image"; }
  float fill_amount = 1.0f;  // 0..1
  std::string sprite;
};

class Slider : public Widget {
 public:
  const char* type_name() const override { return "Slider"; }
  float min_value = 0.0f;
  float max_value = 1.0f;
  [[nodiscard]] float value() const { return value_; }
  // Clamps to the range; runs the change handler when the value changes.
  void set_value(float value);
  // Sets without running the handler (scene loading).
  void set_value_silently(float value);
  std::function<void(float)> on_value_changed;

 private:
  float value_ = 0.0f;
};

class Button : public Widget {
 public:
  const char* type_name() const override { return "Button"; }
  bool interactable = true;
  std::string label;
  float font_size = 16.0f;                             // the label's, dp
  glm::vec4 label_anchor{0.0f, 0.0f, 1.0f, 1.0f};      // the label's box, in fractions of the button's
  std::vector<std::function<void()>> on_click;         // a full press: down and up on the button
  std::vector<std::function<void()>> on_pointer_down;  // the pointer went down on it
  std::vector<std::function<void()>> on_pointer_up;    // the pointer that went down on it was released
  // As a player uses it: the handlers run only if the button is interactable and active.
  bool press();
  bool pointer_down();
  bool pointer_up();

 private:
  bool run(const std::vector<std::function<void()>>& handlers);
};

// Marks a button as one of a set of choices kept in the progress store: it is drawn as the one
// chosen while the int stored at `key` holds `value` (a key never stored reads 0).
class StoredChoice : public Component {
 public:
  const char* type_name() const override { return "StoredChoice"; }
  std::string key;
  int value = 0;
  [[nodiscard]] bool chosen() const;
};

// What a shape draws: a box, an upright cylinder (size x by z across, y high) or a flat
// rectangle (size x by z; its y is ignored).
enum class ShapeKind { box, cylinder, plane };
constexpr auto enum_names(ShapeKind) {
  return enum_table<ShapeKind>(
      {{"box", ShapeKind::box}, {"cylinder", ShapeKind::cylinder}, {"plane", ShapeKind::plane}});
}

class Shape : public Component {
 public:
  const char* type_name() const override { return "Shape"; }
  ShapeKind kind = ShapeKind::box;
  glm::vec3 size{1.0f};  // metres
  glm::vec4 color{0.7f, 0.7f, 0.7f, 1.0f};
};

// The game's own procedural models, built by the renderer from compact parameters (see
// render/models). A model draws in place of its object's Shapes, if it has any, fitted to `size`
// with its floor at the object's origin (where a vehicle or a tree touches the ground).
enum class ModelKind {
  box_truck,
  tipper,
  tanker,
  road_train,  // the garage's vehicles
  car,
  van,
  bus,  // traffic and parked vehicles
  tree,
  pine,
  bush,
  rock,  // nature
  lamp_post,
  traffic_light,
  fence,
  bench,
  cone,
  barrier,
  chevron_sign,
  bollard,  // street
  building,
  house,
  warehouse,  // buildings: variant picks roof and windows
  marker_ring,
  arrow,
  beacon,  // targets: glowing, seen from afar
  water,   // a flat of water with its shore
};
constexpr auto enum_names(ModelKind) {
  return enum_table<ModelKind>({
      {"box_truck", ModelKind::box_truck},
      {"tipper", ModelKind::tipper},
      {"tanker", ModelKind::tanker},
      {"road_train", ModelKind::road_train},
      {"car", ModelKind::car},
      {"van", ModelKind::van},
      {"bus", ModelKind::bus},
      {"tree", ModelKind::tree},
      {"pine", ModelKind::pine},
      {"bush", ModelKind::bush},
      {"rock", ModelKind::rock},
      {"lamp_post", ModelKind::lamp_post},
      {"traffic_light", ModelKind::traffic_light},
      {"fence", ModelKind::fence},
      {"bench", ModelKind::bench},
      {"cone", ModelKind::cone},
      {"barrier", ModelKind::barrier},
      {"chevron_sign", ModelKind::chevron_sign},
      {"bollard", ModelKind::bollard},
      {"building", ModelKind::building},
      {"house", ModelKind::house},
      {"warehouse", ModelKind::warehouse},
      {"marker_ring", ModelKind::marker_ring},
      {"arrow", ModelKind::arrow},
      {"beacon", ModelKind::beacon},
      {"water", ModelKind::water},
  });
}

class Model : public Component {
 public:
  const char* type_name() const override { return "Model"; }
  ModelKind kind = ModelKind::box_truck;
  glm::vec3 size{1.0f};                     // metres: the box the model is fitted into
  glm::vec4 color{0.8f, 0.8f, 0.8f, 1.0f};  // main paint
  int variant = 0;                          // picks among the kind's variations
};

}  // namespace hl
