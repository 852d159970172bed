// The autopilot's route planner: around solids, straight when the way is open.
#include "autopilot.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

Footprint box(glm::vec3 center, glm::vec3 size, float yaw_degrees = 0.0f) {
  Footprint f;
  f.center = center;
  f.half = size * 0.5f;
  f.rotation = glm::angleAxis(glm::radians(yaw_degrees), glm::vec3(0, 1, 0));
  return f;
}

// Whether any straight piece of the route passes within `d` of the footprint's box.
bool passes_through(const std::vector<glm::vec2>& route, const Footprint& f, float d) {
  glm::quat inv = glm::inverse(f.rotation);
  for (std::size_t i = 0; i + 1 < route.size(); ++i)
    for (int k = 0; k <= 100; ++k) {
      glm::vec2 p = glm::mix(route[i], route[i + 1], k / 100.0f);
      glm::vec3 l = inv * (glm::vec3(p.x, f.center.y, p.y) - f.center);
      if (std::abs(l.x) < f.half.x + d && std::abs(l.z) < f.half.z + d) return true;
    }
  return false;
}

TEST(Autopilot, OpenGroundIsAStraightLine) {
  auto route = plan_route({0, 0}, {0, 50}, {}, 1.25f, {});
  ASSERT_EQ(route.size(), 2u);
  EXPECT_EQ(route.front(), glm::vec2(0, 0));
  EXPECT_EQ(route.back(), glm::vec2(0, 50));
}

TEST(Autopilot, RouteGoesAroundAWallWithRoomToSpare) {
  std::vector<Footprint> walls{box({0, 5, 25}, {40, 10, 4})};
  auto route = plan_route({0, 0}, {0, 50}, walls, 1.25f, {});
  ASSERT_GT(route.size(), 2u);
  EXPECT_FALSE(passes_through(route, walls[0], 1.25f + 0.4f));
  EXPECT_EQ(route.back(), glm::vec2(0, 50));
}

TEST(Autopilot, RouteFollowsAStreetBetweenTurnedBlocks) {
  // Two blocks turned 45 degrees leave a diagonal street between them.
  std::vector<Footprint> blocks{box({-12, 5, 12}, {14, 10, 60}, 45.0f),
                                box({12, -0, -12}, {14, 10, 60}, 45.0f)};
  auto route = plan_route({-20, -20}, {20, 20}, blocks, 1.25f, {});
  for (const auto& b : blocks) EXPECT_FALSE(passes_through(route, b, 1.25f));
}

TEST(Autopilot, NoWayThroughGivesTheStraightLine) {
  AutopilotSettings s;
  s.margin = 5.0f;
  std::vector<Footprint> ring{box({0, 1, 30}, {200, 2, 4})};
  auto route = plan_route({0, 0}, {0, 60}, ring, 1.25f, s);
  EXPECT_EQ(route.size(), 2u);
}

}  // namespace
}  // namespace hl
