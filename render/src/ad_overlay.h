// The sandbox ad network and consent service as a player sees them: banner strips in their slots'
// places and sizes (in dp, as the game's layout measures them), a full-screen sample ad with a
// close button for interstitials and app-open ads, a rewarded sample that counts down before it
// can be closed with the reward, and the consent form as a dialog; every text fitted in its box.
// Drawn over the game; while a full-screen ad or the form is up, it takes the pointer.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "hl/ad_service.h"
#include "hl/player_input.h"
#include "hl/ui_layout.h"

struct ImDrawList;
struct ImFont;

namespace hl {

struct AdOverlaySettings {
  double reward_countdown = 5.0;  // seconds a rewarded sample plays before it can be closed
  float close_size = 36.0f;       // the close button's side, dp
};

class AdOverlay {
 public:
  explicit AdOverlay(AdOverlaySettings settings = {});
  ~AdOverlay();
  AdOverlay(const AdOverlay&) = delete;
  AdOverlay& operator=(const AdOverlay&) = delete;

  // Puts itself between the game and the installed ad service, to see the banners it creates.
  void attach();
  // Whether a full-screen ad or the consent form is on screen.
  [[nodiscard]] bool active() const;
  // A press at `p` (screen fractions), taken while active(): what the player did by it, if
  // anything (closed the ad, answered the form); the game carries it out.
  [[nodiscard]] std::optional<PlayerInput> press(glm::vec2 p, double now) const;
  void draw(ImDrawList& dl, const ImFont& font, const Display& display, double now);
  // Where the player taps to go on (the form's accept, the ad's close) as drawn last, in screen
  // fractions; none while there is nothing to tap (a reward's countdown, nothing on screen).
  [[nodiscard]] std::optional<Box> way_on() const;

 private:
  class Tracker;
  struct Button {
    glm::vec2 lo, hi;  // screen fractions
  };
  [[nodiscard]] std::optional<ads::AdFormat> full_screen() const;
  [[nodiscard]] bool reward_ready(double now) const;

  AdOverlaySettings s_;
  std::unique_ptr<Tracker> tracker_;
  std::optional<ads::AdFormat> showing_;  // the full-screen ad drawn last frame
  double shown_at_ = 0.0;                 // when it came up, seconds
  Button close_{}, accept_{}, decline_{};
};

}  // namespace hl
