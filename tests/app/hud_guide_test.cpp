// The HUD's route and map in the shipped cargo level: planned around the city's solids from the
// vehicle to the target, planned again for a new target, and the outcome's time kept.
#include "hud_guide.h"

#include <gtest/gtest.h>

#include "../game/cargo/cargo_fixture.h"
#include "hl/hud.h"

namespace haulage::test {
namespace {

class HudGuideTest : public CargoTest {};

// Whether the segment from a to b passes through the footprint of block `k` (shrunk a little).
bool crosses(glm::vec2 a, glm::vec2 b, const hl::MapBlock& k) {
  for (int i = 0; i <= 50; ++i) {
    glm::vec2 p = glm::mix(a, b, i / 50.0f) - k.center;
    const glm::vec2 ax(std::cos(k.yaw), -std::sin(k.yaw)), az(std::sin(k.yaw), std::cos(k.yaw));
    if (std::abs(glm::dot(p, ax)) < k.half.x - 0.5f && std::abs(glm::dot(p, az)) < k.half.y - 0.5f)
      return true;
  }
  return false;
}

TEST_F(HudGuideTest, TheRouteRunsFromTheVehicleToTheTargetAroundTheSolids) {
  start_level(0);
  hl::HudGuide guide;
  guide.refresh(*engine_);
  guide.refresh(*engine_);
  const hl::Hud& hud = engine_->hud();
  ASSERT_TRUE(hud.driving);
  EXPECT_EQ(guide.plans(), 1) << "one plan while the target stays";
  ASSERT_GE(hud.route.size(), 3u) << "level 1's drop point is round corners";
  EXPECT_LT(glm::distance(hud.route.front(), glm::vec2(hud.vehicle.x, hud.vehicle.z)), 2.0f);
  EXPECT_LT(glm::distance(hud.route.back(), glm::vec2(hud.target.x, hud.target.z)), 2.0f);
  ASSERT_FALSE(hud.blocks.empty());
  for (std::size_t i = 0; i + 1 < hud.route.size(); ++i)
    for (const hl::MapBlock& b : hud.blocks)
      EXPECT_FALSE(crosses(hud.route[i], hud.route[i + 1], b))
          << "leg " << i << " through a block at " << b.center.x << ", " << b.center.y;
  // Level 4: the gate first; once its door opens, the drop point, with a route of its own.
  start_level(3, 1);
  guide.refresh(*engine_);
  EXPECT_EQ(guide.plans(), 2);
  enter("DoorTrigger");
  frames(1);
  guide.refresh(*engine_);
  EXPECT_EQ(guide.plans(), 3);
  EXPECT_LT(
      glm::distance(engine_->hud().route.back(), glm::vec2(engine_->hud().target.x, engine_->hud().target.z)),
      2.0f);
  // A panel: no route, and the outcome's time is when it came up.
  gameplay().fail();
  seconds(5.5);
  guide.refresh(*engine_);
  EXPECT_TRUE(engine_->hud().route.empty());
  EXPECT_EQ(engine_->hud().outcome, hl::Outcome::failed);
  EXPECT_DOUBLE_EQ(engine_->hud().outcome_since, engine_->unscaled_time());
  frames(30);
  guide.refresh(*engine_);
  EXPECT_LT(engine_->hud().outcome_since, engine_->unscaled_time());
}

}  // namespace
}  // namespace haulage::test
