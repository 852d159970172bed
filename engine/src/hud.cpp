#include "hl/hud.h"

#include <algorithm>
#include <cmath>

namespace hl {

namespace {
// The scenes' top row of buttons starts this far below the safe area's top, under the 50 dp
// banners; the HUD's top row keeps to the same line.
constexpr float kTop = 58.0f;
constexpr float kMargin = 8.0f;
constexpr float kMapSide = 112.0f;
constexpr float kSmallestMap = 56.0f;
constexpr float kRowHeight = 34.0f;
constexpr float kLeftColumn = 224.0f;
// The settings and pause buttons take this much of the top right.
constexpr float kRightButtons = 180.0f;
}  // namespace

HudLayout hud_layout(const Display& display, float left_floor) {
  const Box safe = display.safe();
  const float top = safe.lo.y + kTop;
  const float left = safe.lo.x + kMargin;
  HudLayout l;
  // The left column: the map, then the objective's row, above the steering controls; the map
  // gives way when there is little room.
  const float floor = std::min(left_floor, safe.hi.y) - kMargin;
  const float side = std::clamp(floor - top - kRowHeight - kMargin, kSmallestMap, kMapSide);
  l.map = {{left, top}, {left + side, top + side}};
  const float row = l.map.hi.y + kMargin;
  const float right = std::max(left + kRowHeight, std::min(left + kLeftColumn, safe.hi.x - kMargin));
  l.arrow = {{left, row}, {left + kRowHeight, row + kRowHeight}};
  l.objective = {{l.arrow.hi.x + 6.0f, row}, {right, row + 19.0f}};
  l.distance = {{l.arrow.hi.x + 6.0f, row + 19.0f}, {right, row + kRowHeight}};
  l.coins = {{safe.hi.x - kRightButtons, top + 46.0f}, {safe.hi.x - kMargin, top + 72.0f}};
  l.speed = {{safe.hi.x - kRightButtons, l.coins.hi.y + 6.0f}, {safe.hi.x - kMargin, l.coins.hi.y + 32.0f}};
  return l;
}

float left_floor_of(const std::vector<OnScreenControl>& controls, const Display& display) {
  float floor = display.safe().hi.y;
  for (const OnScreenControl& c : controls) {
    const Box b = c.box(display);
    if (b.lo.x + b.hi.x < display.size_dp().x) floor = std::min(floor, b.lo.y);
  }
  return floor;
}

Box outcome_line_box(const Box& title) {
  return {{title.lo.x, title.lo.y - 36.0f}, {title.hi.x, title.lo.y - 4.0f}};
}

Box coins_label_box(const Box& pill) {
  const float h = pill.size().y;
  return {{pill.lo.x + h * 0.82f + 4.0f, pill.lo.y + 2.0f},
          {std::max(pill.lo.x + h, pill.hi.x - 8.0f), pill.hi.y - 2.0f}};
}

int counted_coins(int earned, double seconds) {
  constexpr double kCountSeconds = 1.2;
  const double f = std::clamp(seconds / kCountSeconds, 0.0, 1.0);
  const double eased = 1.0 - (1.0 - f) * (1.0 - f) * (1.0 - f);
  return static_cast<int>(std::lround(earned * eased));
}

float bearing_to_target(const Hud& hud) {
  glm::vec2 fwd(hud.heading.x, hud.heading.z);
  fwd = glm::length(fwd) > 1e-5f ? glm::normalize(fwd) : glm::vec2(0.0f, 1.0f);
  const glm::vec2 right(fwd.y, -fwd.x);  // +X is to the right of +Z
  // Along the route when there is one: the way to go is the end of the leg the vehicle is on (the
  // next leg's once that is near), not the crow's line.
  glm::vec2 to(hud.target.x, hud.target.z);
  const glm::vec2 at(hud.vehicle.x, hud.vehicle.z);
  const auto& r = hud.route;
  if (r.size() >= 2) {
    std::size_t leg = 0;
    float nearest = INFINITY;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const glm::vec2 ab = r[i + 1] - r[i];
      const float len2 = glm::dot(ab, ab);
      const float t = len2 > 0.0f ? std::clamp(glm::dot(at - r[i], ab) / len2, 0.0f, 1.0f) : 0.0f;
      const float d = glm::distance(at, r[i] + ab * t);
      if (d < nearest) nearest = d, leg = i;
    }
    to = r[leg + 1];
    if (glm::distance(to, at) < 6.0f && leg + 2 < r.size()) to = r[leg + 2];
  }
  const glm::vec2 d = to - at;
  return std::atan2(glm::dot(d, right), glm::dot(d, fwd));
}

}  // namespace hl
