// What the heads-up display shows over the driving view and on a level's outcome panels, as plain
// data: the game says what it knows (objective, target, outcome), the app adds the route and the
// map around the vehicle, and the window draws it from this alone. Where each element lies is
// laid out here in dp, so that the layout tests place it as the window does.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hl/driving_input.h"
#include "hl/ui_layout.h"

namespace hl {

class GameObject;

enum class Outcome { none, completed, failed };

// A solid seen from above, on the ground plane (x, z), for the map.
struct MapBlock {
  glm::vec2 center{0.0f};
  glm::vec2 half{0.5f};
  float yaw = 0.0f;  // radians about the up axis, as the object's rotation turns +Z towards +X
};

struct Hud {
  // ---- while driving ----
  bool driving = false;    // the player is in control of the vehicle and no panel is up
  int coins = 0;           // the balance
  float speed_kmh = 0.0f;  // along the vehicle's heading, never negative
  std::string objective;   // what to do next, a few words
  bool has_target = false;
  glm::vec3 target{0.0f};               // where to go, world metres
  glm::vec3 vehicle{0.0f};              // where the vehicle is
  glm::vec3 heading{0.0f, 0.0f, 1.0f};  // its forward direction, level
  std::vector<glm::vec2> route;         // on the ground (x, z) from the vehicle to the target
  std::vector<MapBlock> blocks;         // solids near the vehicle

  // ---- once the level is over ----
  Outcome outcome = Outcome::none;
  std::string reason;        // of a failure: what happened, when the game knows
  int earned = 0;            // coins the completion paid
  double outcome_since = 0;  // the engine's unscaled time at which the outcome panel came up
  // The title of the outcome panel on screen; the outcome's own line stands just above it.
  std::weak_ptr<const GameObject> panel_title;
};

// The boxes of the driving HUD on a display, in dp: each within the safe area, below the top
// banners, clear of the scenes' buttons (top right, and above the pedals) and of their captions
// at the top middle, and above `left_floor`, the top of the on-screen controls in the bottom-left
// corner (the safe area's bottom when there are none).
struct HudLayout {
  Box map;        // the map around the vehicle, top left
  Box arrow;      // the direction to the target, under the map
  Box objective;  // the objective's text, beside the arrow
  Box distance;   // the distance to the target, under the objective
  Box coins;      // the balance, top right under the pause and settings buttons
  Box speed;      // the speed, under the balance
};
[[nodiscard]] HudLayout hud_layout(const Display& display, float left_floor);
// The top of the on-screen controls in the left half of the display, dp; the safe area's bottom
// when there are none there.
[[nodiscard]] float left_floor_of(const std::vector<OnScreenControl>& controls, const Display& display);

// The line an outcome panel's own text (a failure's reason, the coins earned) takes: the width of
// the panel's title, just above it.
[[nodiscard]] Box outcome_line_box(const Box& title);

// A coin counter's pill: the coin at its left end, its text in the rest.
[[nodiscard]] Box coins_label_box(const Box& pill);

// How far the completion's count of the coins it paid has come `seconds` after the panel came up:
// from 0, quickly at first, to `earned` after 1.2 s.
[[nodiscard]] int counted_coins(int earned, double seconds);

// The direction from the vehicle to the target on screen: radians clockwise from straight ahead.
[[nodiscard]] float bearing_to_target(const Hud& hud);

}  // namespace hl
