// The player's side of the driving controller: the keyboard, and the on-screen controls of the
// three mobile input schemes (0 steering wheel, 1 touch buttons, 2 tilt), turned into steering,
// throttle and brake on the active vehicle's driving controller once a frame. Positions are screen
// fractions, (0,0) top-left; the controls are laid out in dp in the display's safe area, in the
// bottom corners (hl/ui_layout.h).
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "hl/components.h"
#include "hl/ui_layout.h"

namespace hl {

class Engine;

// Marks the object that carries the on-screen driving controls: they are shown while it is active
// in the hierarchy. A scene without one shows the controls whenever a player vehicle is active.
// The player drives only as a touch player could: through controls that are shown and that no
// widget covers (the UI draws over them, so a press there reaches the panel), with the keys
// standing in for them; otherwise the vehicle gets no throttle, brake or steering and coasts.
class DrivingControls : public Component {
 public:
  const char* type_name() const override { return "DrivingControls"; }
};

// The first player vehicle active in the hierarchy (a driving controller on an object with a
// rigid body), the active scene searched first.
[[nodiscard]] DrivingController* active_vehicle(Engine& engine);

enum class DriveKey { accelerate, brake, left, right, handbrake };

// "Up"/"W", "Down"/"S", "Left"/"A", "Right"/"D", "Space" (any letter case).
[[nodiscard]] std::optional<DriveKey> drive_key_named(std::string_view name);
// "Up", "Down", "Left", "Right" or "Space".
[[nodiscard]] const char* drive_key_name(DriveKey key);

struct OnScreenControl {
  enum class Kind { wheel, left, right, accelerate, brake, view } kind;
  glm::vec2 center{0.0f};  // screen fractions
  glm::vec2 half{0.0f};    // half width and height, screen fractions (the wheel: its radius in each)
  [[nodiscard]] Box box(const Display& display) const;  // dp
  bool pressed = false;
  bool covered = false;  // a widget lies over its centre: a press there reaches the UI
};

// How the controls respond; all plain numbers with their units.
struct DrivingInputSettings {
  float wheel_lock = 180.0f;             // degrees of wheel turn for full steering
  float wheel_return = 540.0f;           // degrees per second the released wheel turns back
  float steer_rate = 4.0f;               // full steering per second for keys and buttons
  float steer_return = 6.0f;             // per second back to straight when they are released
  float tilt_full = 0.5f;                // device roll (in g) that gives full steering
  float pointer_tilt_dead_zone = 0.04f;  // screen fractions around the centre that steer straight
};

class DrivingInput {
 public:
  explicit DrivingInput(DrivingInputSettings settings = {}) : settings_(settings) {}

  void set_key(DriveKey key, bool down);
  // A finger (or the mouse, finger 0) goes down or moves while down (`down`), or lifts.
  void touch(int finger, glm::vec2 position, bool down);
  // The device's sideways tilt in g (-1..1), when it has an accelerometer.
  void set_tilt(std::optional<float> tilt) { tilt_ = tilt; }
  // Where the mouse is, with no button held (desktops): the tilt scheme's stand-in.
  void set_hover(std::optional<glm::vec2> position) { hover_ = position; }
  // The screen the controls are laid out on.
  void set_display(const Display& display) { display_ = display; }
  // While suspended (an autopilot drives), nothing is written to the vehicle.
  void set_suspended(bool suspended) { suspended_ = suspended; }

  // Works out steering, throttle and brake for this frame and writes them to the active vehicle.
  void update(Engine& engine, float real_dt);

  [[nodiscard]] bool controls_shown() const { return shown_; }
  [[nodiscard]] int scheme() const { return scheme_; }
  [[nodiscard]] const std::vector<OnScreenControl>& controls() const { return controls_; }
  [[nodiscard]] float wheel_angle() const { return wheel_angle_; }  // degrees, clockwise positive
  [[nodiscard]] float steer() const { return steer_; }
  [[nodiscard]] float throttle() const { return throttle_; }
  [[nodiscard]] float brake() const { return brake_; }
  // The vehicle cameras' second view, which a press on the view control turns on and off.
  [[nodiscard]] bool high_view() const { return high_view_; }
  // Whether a finger is on one of the controls shown and not covered (the UI then leaves it alone).
  [[nodiscard]] bool on_control(glm::vec2 position) const;

 private:
  struct Finger {
    int id;
    glm::vec2 pos;
    int control;           // index into controls_, or -1
    float last_angle = 0;  // degrees, for the wheel
  };
  void layout();
  // Marks the controls a widget covers, once a frame while they are shown and there is input.
  void find_covered(Engine& engine);
  int control_at(glm::vec2 p) const;
  float angle_on_wheel(const OnScreenControl& wheel, glm::vec2 p) const;

  DrivingInputSettings settings_;
  bool keys_[5] = {false, false, false, false, false};
  std::vector<Finger> fingers_;
  std::optional<float> tilt_;
  std::optional<glm::vec2> hover_;
  Display display_;
  bool suspended_ = false;
  bool shown_ = false;
  int scheme_ = -1;
  std::optional<Display> laid_out_;
  std::vector<OnScreenControl> controls_;
  std::vector<Widget*> widgets_;  // kept from frame to frame for find_covered, so as not to allocate
  float wheel_angle_ = 0.0f;
  bool wheel_held_ = false;
  float button_steer_ = 0.0f;
  float pointer_steer_ = 0.0f;
  float steer_ = 0.0f;
  float throttle_ = 0.0f;
  float brake_ = 0.0f;
  bool high_view_ = false;
  bool view_held_ = false;
};

}  // namespace hl
