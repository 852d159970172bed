// The screen as the UI is laid out on it: its size in pixels, how many pixels make a
// density-independent pixel (dp), and the safe area that system UI (a notch, rounded corners, a
// home indicator) leaves free. Widgets, the on-screen driving controls and the ad slots are all
// measured in dp on it, so that a 320x50 banner and a 48 dp button are sized alike on every screen.
#pragma once

#include <glm/glm.hpp>

#include "hl/ad_service.h"
#include "hl/components.h"

namespace hl {

// Distances from each edge of the screen, dp.
struct Insets {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool operator==(const Insets&) const = default;
};

// An axis-aligned box from `lo` (top-left) to `hi`, in dp unless said otherwise.
struct Box {
  glm::vec2 lo{0.0f};
  glm::vec2 hi{0.0f};
  [[nodiscard]] glm::vec2 size() const { return hi - lo; }
  [[nodiscard]] bool empty() const { return hi.x <= lo.x || hi.y <= lo.y; }
  [[nodiscard]] bool contains(glm::vec2 p) const {
    return p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y;
  }
  [[nodiscard]] bool contains(const Box& b) const {
    return b.lo.x >= lo.x && b.lo.y >= lo.y && b.hi.x <= hi.x && b.hi.y <= hi.y;
  }
  // Whether the two share some area (boxes that only touch do not).
  [[nodiscard]] bool overlaps(const Box& b) const {
    return b.lo.x < hi.x && lo.x < b.hi.x && b.lo.y < hi.y && lo.y < b.hi.y;
  }
  bool operator==(const Box&) const = default;
};

// The short side of the screen, in dp, when the platform gives no density: the window on a
// desktop previews a phone held in landscape, 360 dp high.
inline constexpr float kReferenceShortSide = 360.0f;

struct Display {
  glm::vec2 pixels{1280.0f, 720.0f};  // the screen, in the UI's pixels
  float pixels_per_dp = 2.0f;
  Insets safe_area;  // dp
  [[nodiscard]] glm::vec2 size_dp() const { return pixels / pixels_per_dp; }
  [[nodiscard]] Box screen() const { return {glm::vec2(0.0f), size_dp()}; }
  // The screen less its insets (never less than nothing).
  [[nodiscard]] Box safe() const;
  // A point given in screen fractions, in dp.
  [[nodiscard]] glm::vec2 dp_at(glm::vec2 fractions) const { return fractions * size_dp(); }
  // A box in dp, in screen fractions.
  [[nodiscard]] Box fractions_of(const Box& dp) const { return {dp.lo / size_dp(), dp.hi / size_dp()}; }
  bool operator==(const Display&) const = default;
};

// A screen of `pixels` with `pixels_per_dp` (0 or less: the reference, the short side being
// kReferenceShortSide dp) and the safe-area insets in dp. Sizes are at least one pixel.
[[nodiscard]] Display display_for(glm::vec2 pixels, float pixels_per_dp = 0.0f, Insets safe_area = {});

// Where a widget lies on the display, in dp. Its box is its container's box (see LayoutArea) with
// the edges put at the anchors' fractions of it, then moved by the offsets.
[[nodiscard]] Box layout_box(const Widget& widget, const Display& display);

// The box a button's label is fitted in: the `label_anchor` part of the button's box, less a
// margin of 6 dp at the sides and 3 dp above and below.
[[nodiscard]] Box label_box(const Button& button, const Box& button_box);

// The box of a banner of `size` anchored at `position`, in dp, inside the safe area (a full-width
// size, or one wider or taller than the safe area, takes all of it in that direction).
[[nodiscard]] Box banner_box(const ads::AdSize& size, ads::AdPosition position, const Display& display);

}  // namespace hl
