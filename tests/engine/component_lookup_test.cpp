// Looking components up by type: a class and the classes derived from it match, in the order
// the components were added, whichever lookups came before (the answers are kept per class).
#include <gtest/gtest.h>

#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace hl::test {
namespace {

class Vehicle : public Script {};
class Truck : public Vehicle {};
class Trailer : public Script {};

class ComponentLookupTest : public EngineTest {};

TEST_F(ComponentLookupTest, FindsTheFirstComponentOfTheClassOrOfADerivedOne) {
  GameObject& cab = engine_->create_object("Cab");
  auto& shape = cab.add<Shape>();
  auto& truck = cab.add<Truck>();
  auto& vehicle = cab.add<Vehicle>();
  GameObject& box = engine_->create_object("Box");
  auto& trailer = box.add<Trailer>();
  auto& plain = box.add<Vehicle>();

  // Each lookup twice: once worked out, once from what was kept.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(cab.get_component<Shape>(), &shape);
    EXPECT_EQ(cab.get_component<Vehicle>(), &truck);
    EXPECT_EQ(cab.get_component<Truck>(), &truck);
    EXPECT_EQ(cab.get_component<Script>(), &truck);
    EXPECT_EQ(cab.get_component<Component>(), &shape);
    EXPECT_EQ(cab.get_component<Trailer>(), nullptr);
    EXPECT_EQ(box.get_component<Truck>(), nullptr);
    EXPECT_EQ(box.get_component<Vehicle>(), &plain);
    EXPECT_EQ(box.get_component<Script>(), &trailer);
    EXPECT_EQ(box.get_component<Shape>(), nullptr);
  }
  EXPECT_TRUE(vehicle.is<Vehicle>());
  EXPECT_FALSE(vehicle.is<Truck>());
  EXPECT_TRUE(truck.is<Vehicle>());
}

TEST_F(ComponentLookupTest, AComponentNotYetOnAnObjectKnowsItsClass) {
  Truck loose;
  EXPECT_TRUE(loose.is<Vehicle>());
  EXPECT_TRUE(loose.is<Truck>());
  EXPECT_FALSE(loose.is<Trailer>());
}

}  // namespace
}  // namespace hl::test
