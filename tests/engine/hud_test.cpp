// The HUD's geometry: which way the arrow points, and the completion's count.
#include "hl/hud.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

TEST(HudBearing, ClockwiseFromAheadAlongTheRouteWhenThereIsOne) {
  struct Case {
    const char* what;
    glm::vec3 heading;
    glm::vec3 target;
    std::vector<glm::vec2> route;
    float bearing;  // radians
  };
  const Case cases[] = {
      {"ahead", {0, 0, 1}, {0, 0, 50}, {}, 0.0f},
      {"to the right (+X of a vehicle facing +Z)", {0, 0, 1}, {30, 0, 0}, {}, kPi / 2},
      {"to the left", {0, 0, 1}, {-30, 0, 0}, {}, -kPi / 2},
      {"heading east, the target north is to the left", {1, 0, 0}, {0, 0, 40}, {}, -kPi / 2},
      // A route north then east: the arrow shows its first leg, not the target off to the right.
      {"along the route", {0, 0, 1}, {100, 0, 60}, {{0, 0}, {0, 60}, {100, 60}}, 0.0f},
  };
  for (const Case& c : cases) {
    hl::Hud hud;
    hud.heading = c.heading;
    hud.target = c.target;
    hud.route = c.route;
    EXPECT_NEAR(hl::bearing_to_target(hud), c.bearing, 1e-4f) << c.what;
  }
  // Past the route's first turn (within 6 m of it), the next leg is the way.
  hl::Hud hud;
  hud.vehicle = {0, 0, 57};
  hud.target = {100, 0, 60};
  hud.route = {{0, 0}, {0, 60}, {100, 60}};
  EXPECT_GT(hl::bearing_to_target(hud), 1.4f);
}

TEST(HudCount, RisesFromNothingToWhatWasPaidAndStaysThere) {
  EXPECT_EQ(hl::counted_coins(1000, -1.0), 0);
  EXPECT_EQ(hl::counted_coins(1000, 0.0), 0);
  int last = 0;
  for (double t = 0.05; t < 1.0; t += 0.05) {
    const int n = hl::counted_coins(1000, t);
    EXPECT_GE(n, last) << t;
    EXPECT_LT(n, 1000) << t;
    last = n;
  }
  EXPECT_GT(hl::counted_coins(1000, 0.6), 500) << "quick at first";
  EXPECT_EQ(hl::counted_coins(1000, 1.2), 1000);
  EXPECT_EQ(hl::counted_coins(1000, 60.0), 1000);
}

}  // namespace
