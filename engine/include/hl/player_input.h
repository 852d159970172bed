// What the player does, as the game takes it in: a window turns its devices' events into these,
// a scenario's input lines name them, and a recording of a session writes them back as those
// lines. Positions are screen fractions, (0,0) top-left.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <variant>

#include "hl/ad_service.h"
#include "hl/driving_input.h"
#include "hl/ui_layout.h"

namespace hl::input {

// A driving key goes down or up.
struct Key {
  DriveKey key = DriveKey::accelerate;
  bool down = false;
};
// A finger goes down or moves while down (`down`), or lifts. Finger 0 is the mouse or the first
// finger: the pointer the scripts read and the one that presses the UI.
struct Touch {
  int finger = 0;  // 0 to 9
  glm::vec2 position{0.0f};
  bool down = false;
};
// Where the mouse is with no button held, or none (a desktop's stand-in for tilting).
struct Hover {
  std::optional<glm::vec2> position;
};
// The device's sideways tilt in g, or no accelerometer.
struct Tilt {
  std::optional<float> g;
};
// The app goes to the background (`paused`) or comes back.
struct Background {
  bool paused = false;
};
// The screen, when it opens or changes: its size in pixels, its pixels per dp (0: the reference
// for its size) and its safe-area insets in dp.
struct Screen {
  glm::ivec2 pixels{1280, 720};
  float pixels_per_dp = 0.0f;
  Insets safe_area;
  [[nodiscard]] Display display() const { return display_for(glm::vec2(pixels), pixels_per_dp, safe_area); }
};
// The player closes the full-screen ad on screen (a reward format: watched to the end).
struct CloseAd {
  ads::AdFormat format = ads::AdFormat::interstitial;
};
// The player answers the consent form on screen.
struct ConsentAnswer {
  bool accept = true;
};

}  // namespace hl::input

namespace hl {

using PlayerInput = std::variant<input::Key, input::Touch, input::Hover, input::Tilt, input::Background,
                                 input::Screen, input::CloseAd, input::ConsentAnswer>;

// One handler for each kind of input, for std::visit: std::visit(Overloaded{...}, input).
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace hl
