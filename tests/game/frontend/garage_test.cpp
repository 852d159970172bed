/*
 * Runs the two garage controllers, Garage and GarageM1, through start, paging, purchase, reward
 * and unlocking in a small generated scene. Both are wired to children of the same names under G,
 * so one set of helpers reads the outcome for either. Coins and ownership live in the store under
 * "TotalCash" and "Vehicle"+n and outlast a scene load, so tests write them before open when the
 * garage should find them at its start. The current position is a static of each class, which the
 * start sets back to 0.
 */
#include "frontend/Garage.h"

#include <limits>
#include <string>

#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace {

using haulage::Garage;
using haulage::GarageM1;
using hl::test::EngineTest;

// Builds the JSON of one scene object. comps is the inside of the component array, without its
// brackets, and the name goes in unescaped, so it must not contain quotes or backslashes.
std::string obj(const std::string& name, const std::string& comps = "", bool active = true) {
  return R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") + R"(, "components": [)" +
         comps + "]}";
}
// Gives a JSON array of numbered names: prefix "G/V" with n = 2 becomes ["G/V0", "G/V1"], and n =
// 0 an empty array.
std::string list(const std::string& prefix, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", \"" : "\"") + prefix + std::to_string(i) + "\"";
  return "[" + s + "]";
}

// A garage of `vehicles` models priced 1000, 3000, 5000, ... (vehicle 0: 0).
std::string garage_scene(bool m1, int vehicles, int prices = -1) {
  // A negative count means one price per vehicle. An explicit smaller one builds a garage whose
  // last vehicles have no price.
  if (prices < 0) prices = vehicles;
  std::string price_list;
  for (int i = 0; i < prices; ++i)
    price_list += (i ? ", " : "") + std::to_string(i == 0 ? 0 : 1000 + 2000 * (i - 1));
  // The two types name their fields differently although they point at the same children: G/Next
  // is "Nexxt" in one and "Nextbtn" in the other. Only GarageM1 gets a click sound and only Garage
  // an ad button, so checks of those two make sense for one type alone.
  std::string script = m1 ? R"({"type": "GarageM1", "Panel": ["G/P0", "G/P1"], "Vehicle": )" +
                                list("G/V", vehicles) + R"(, "VehiclePrice": [)" + price_list +
                                R"(], "selectButton": "G/Select", "buyButton": "G/Buy", "Prvoius": "G/Prev",
                                "Nexxt": "G/Next", "totalCoins": "G/Coins", "price": "G/Price", "buttonsound": "G/Click"})"
                          : R"({"type": "Garage", "Panel": ["G/P0", "G/P1"], "Vehicle": )" +
                                list("G/V", vehicles) + R"(, "VehiclePrice": [)" + price_list +
                                R"(], "buyButton": "G/Buy", "selectButton": "G/Select", "Nextbtn": "G/Next",
                                "Previousbtn": "G/Prev", "AdBtn": "G/Ad", "totalCoins": "G/Coins", "price": "G/Price"})";
  // The message panels start hidden, so a visible one proves that a handler opened it. Everything
  // else starts visible, so a hidden button proves that the garage hid it.
  std::string kids = obj("P0", "", false) + "," + obj("P1", "", false) + "," + obj("Buy") + "," +
                     obj("Select") + "," + obj("Next") + "," + obj("Prev") + "," + obj("Ad") + "," +
                     obj("Coins", R"({"type": "Text"})") + "," + obj("Price", R"({"type": "Text"})") + "," +
                     obj("Click", R"({"type": "AudioSource", "clip_length": 0.2})");
  // All models start visible as well; the garage itself has to reduce them to the chosen one.
  for (int i = 0; i < vehicles; ++i) kids += "," + obj("V" + std::to_string(i));
  return R"({"objects": [{"name": "G", "components": [)" + script + R"(], "children": [)" + kids + "]}]}";
}

class GarageTest : public EngineTest {
 protected:
  // Leaves the garage one frame after loading, so its start has run before a test calls a handler.
  // The store is not cleared, so a second open in the same test sees what the first one saved.
  void open(bool m1, int vehicles, int prices = -1) {
    add_scene(m1 ? "GarageM1Test" : "GarageTest", garage_scene(m1, vehicles, prices));
    load(m1 ? "GarageM1Test" : "GarageTest");
    frames(1);
  }
  bool on(const std::string& child) { return find("G/" + child).active_self(); }
  std::string text(const std::string& child) { return find("G/" + child).get_component<hl::Text>()->text; }
  int cash() { return store_->get_int("TotalCash"); }
  // Which display model shows; -1 when none or several do.
  int shown(int vehicles) {
    // The value -2 marks a second visible model. It is neither -1 nor an index, so a third visible
    // model keeps it at -2, and the end turns it into -1.
    int at = -1;
    for (int i = 0; i < vehicles; ++i)
      if (on("V" + std::to_string(i))) at = at == -1 ? i : -2;
    return at < 0 ? -1 : at;
  }
  Garage& garage() { return script<Garage>("G"); }
  GarageM1& garage_m1() { return script<GarageM1>("G"); }
};

TEST_F(GarageTest, FirstStartOnAnEmptyStoreOwnsVehicleZeroAndHidesWhatDoesNotApply) {
  // The time scale and the index are set to wrong values first, so the checks below show that the
  // start resets them and does not merely find them right.
  engine_->set_time_scale(0.3f);
  Garage::_index = 3;
  open(false, 4);
  EXPECT_EQ(store_->get_int("Vehicle0"), 1);
  // Vehicles that are not owned get no key at all, not a stored 0.
  EXPECT_FALSE(store_->has_key("Vehicle1"));
  EXPECT_EQ(Garage::_index, 0);
  EXPECT_EQ(text("Price"), "Own ");
  EXPECT_EQ(text("Coins"), "0");
  EXPECT_TRUE(on("Select"));
  EXPECT_FALSE(on("Buy"));
  EXPECT_FALSE(on("Ad"));
  EXPECT_FALSE(on("Prev"));
  EXPECT_TRUE(on("Next"));
  EXPECT_EQ(shown(4), 0);
  EXPECT_EQ(engine_->time_scale(), 1.0f);
  EXPECT_EQ(engine_->target_frame_rate(), 0);
}

TEST_F(GarageTest, GarageM1StartsTheSameWayWithItsOwnMarkAndOneClick) {
  GarageM1::_index = 2;
  open(true, 3);
  EXPECT_EQ(GarageM1::_index, 0);
  EXPECT_EQ(store_->get_int("Vehicle0"), 1);
  // GarageM1 marks an owned vehicle with a single space where Garage writes "Own ".
  EXPECT_EQ(text("Price"), " ");
  EXPECT_TRUE(on("Select"));
  EXPECT_FALSE(on("Buy"));
  EXPECT_TRUE(on("Prev")) << "GarageM1 hides no paging button";
  EXPECT_TRUE(find("G/Click").get_component<hl::AudioSource>()->is_playing());
}

// One purchase attempt: the balance and ownership before it, and the balance, ownership and
// message panel expected after it. At most one of the two panels is expected, and neither when the
// vehicle was already owned.
struct PurchaseCase {
  int cash;
  int index;  // priced 1000 * ... : index 1 costs 1000, index 2 costs 3000
  bool owned_before;
  int cash_after;
  bool owned_after;
  bool shortfall_panel;
  bool bought_panel;
  const char* why;
};

// Combines every case with both garages, so the two must follow the same purchase rule; only the
// owned mark differs.
class PurchaseRule : public GarageTest,
                     public ::testing::WithParamInterface<std::tuple<bool, PurchaseCase>> {};

TEST_P(PurchaseRule, BuysOnlyWhenTheBalanceReachesThePrice) {
  auto [m1, c] = GetParam();
  store_->set_int("TotalCash", c.cash);
  if (c.owned_before) store_->set_int("Vehicle" + std::to_string(c.index), 1);
  open(m1, 3);
  // Calls the handler directly, which also takes Garage to index 2. Its Next button is already
  // hidden at index 1, so pressing buttons would not get there.
  for (int i = 0; i < c.index; ++i) m1 ? garage_m1().Next() : garage().Next();
  m1 ? garage_m1().Buy() : garage().Buy();
  EXPECT_EQ(cash(), c.cash_after) << c.why;
  EXPECT_EQ(store_->get_int("Vehicle" + std::to_string(c.index)) == 1, c.owned_after) << c.why;
  EXPECT_EQ(on("P0"), c.shortfall_panel) << c.why;
  EXPECT_EQ(on("P1"), c.bought_panel) << c.why;
  EXPECT_EQ(text("Coins"), std::to_string(c.cash_after)) << c.why;
  const std::string mark = m1 ? " " : "Own ";
  // Without a purchase the label still shows the price of the chosen vehicle, 1000 or 3000 as the
  // scene lists them.
  EXPECT_EQ(text("Price"), c.owned_after ? mark : std::to_string(c.index == 1 ? 1000 : 3000)) << c.why;
  EXPECT_EQ(on("Buy"), !c.owned_after) << c.why;
  EXPECT_EQ(on("Select"), c.owned_after) << c.why;
}

// The first two cases sit on either side of the limit: 999 against 1000 buys nothing, 1000 against
// 1000 buys and leaves 0. The third pays 3000 out of 5000 and keeps 2000.
INSTANTIATE_TEST_SUITE_P(
    BothGarages, PurchaseRule,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(PurchaseCase{999, 1, false, 999, false, true, false, "one coin short"},
                          PurchaseCase{1000, 1, false, 0, true, false, true, "exactly the price"},
                          PurchaseCase{5000, 2, false, 2000, true, false, true, "more than enough"},
                          PurchaseCase{0, 1, false, 0, false, true, false, "nothing at all"},
                          PurchaseCase{5000, 1, true, 5000, true, false, false,
                                       "already owned: only the display refreshes"})));

// One reward request: the connection, balance and price before it, and what the store and the
// panels show afterwards. bought also stands for the purchase message, since the two must go
// together.
struct RewardCase {
  bool online;
  int cash;
  int price;
  int cash_after;
  bool bought;
  bool shortfall_panel;
  const char* why;
};

class RewardRule : public GarageTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardRule, PaysFourThousandAtTheRequestOnlineThenAppliesThePurchaseRule) {
  const RewardCase& c = GetParam();
  app_.online = c.online;
  store_->set_int("TotalCash", c.cash);
  open(false, 4);
  // Replaces the listed price of 1000 in the running garage, before Next brings that vehicle up
  // and the reward applies the purchase rule to it.
  garage().VehiclePrice[1] = c.price;
  garage().Next();
  garage().reward();
  EXPECT_EQ(cash(), c.cash_after) << c.why;
  EXPECT_EQ(store_->get_int("Vehicle1") == 1, c.bought) << c.why;
  EXPECT_EQ(on("P0"), c.shortfall_panel) << c.why;
  EXPECT_EQ(on("P1"), c.bought) << c.why;
  EXPECT_EQ(text("Coins"), std::to_string(c.cash_after)) << c.why;
}

// Worked through: 0 + 4000 - 3000 leaves 1000. With 500 + 4000 = 4500 against 9000 the coins are
// kept and the shortfall panel opens. Offline, not even that panel appears.
INSTANTIATE_TEST_SUITE_P(Cases, RewardRule,
                         ::testing::Values(RewardCase{true, 0, 3000, 1000, true, false,
                                                      "balance 0, price 3000: 4000, then bought"},
                                           RewardCase{true, 500, 9000, 4500, false, true,
                                                      "price above balance + 4000: coins stay"},
                                           RewardCase{false, 0, 3000, 0, false, false,
                                                      "no connection: nothing at all"}));

TEST_F(GarageTest, RewardOnAnOwnedVehicleKeepsTheCoinsAndBuysNothing) {
  open(false, 4);
  // The garage still stands on vehicle 0, which is owned from the start, so the 4000 coins are
  // paid in and nothing is taken off.
  garage().reward();
  EXPECT_EQ(cash(), 4000);
  EXPECT_FALSE(on("P0"));
  EXPECT_FALSE(on("P1"));
  EXPECT_EQ(text("Coins"), "4000");
}

TEST_F(GarageTest, RewardAtTheTopOfTheRangeHoldsTheBalanceInsteadOfWrapping) {
  // Only 100 below the largest 32-bit value, so adding 4000 would pass it by 3900. The owned
  // vehicle 0 is selected, so no price hides the result.
  store_->set_int("TotalCash", std::numeric_limits<std::int32_t>::max() - 100);
  open(false, 4);
  garage().reward();
  EXPECT_EQ(cash(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(GarageTest, BoundedPagingHidesNextAtTheSecondPositionWhateverTheLength) {
  open(false, 4);
  garage().Next();
  EXPECT_EQ(Garage::_index, 1);
  EXPECT_EQ(shown(4), 1);
  EXPECT_FALSE(on("Next"));
  EXPECT_TRUE(on("Prev"));
  // Vehicles beyond index 1 are not reachable through the buttons.
  garage().Prevoius();
  EXPECT_EQ(Garage::_index, 0);
  EXPECT_FALSE(on("Prev"));
  EXPECT_TRUE(on("Next"));
  // A further step back at index 0 must change neither the index nor the model shown.
  garage().Prevoius();
  EXPECT_EQ(Garage::_index, 0) << "never below 0";
  EXPECT_EQ(shown(4), 0);
}

TEST_F(GarageTest, BoundedPagingNeverPassesTheLastVehicle) {
  open(false, 2);
  // The first call reaches the last vehicle; the other two must leave index and buttons as they
  // are.
  for (int i = 0; i < 3; ++i) {
    garage().Next();
    EXPECT_EQ(Garage::_index, 1);
    EXPECT_FALSE(on("Next"));
    EXPECT_TRUE(on("Prev"));
  }
  garage().Prevoius();
  EXPECT_EQ(Garage::_index, 0);
  EXPECT_TRUE(on("Next"));
  EXPECT_FALSE(on("Prev"));
  EXPECT_EQ(shown(2), 0);
}

TEST_F(GarageTest, WrapAroundPagingOfGarageM1BothWays) {
  open(true, 3);
  // With three vehicles a step back from 0 lands on 2, and the step forward after it returns to 0.
  garage_m1().Prevoius();
  EXPECT_EQ(GarageM1::_index, 2);
  EXPECT_EQ(shown(3), 2);
  garage_m1().Next();
  EXPECT_EQ(GarageM1::_index, 0);
  garage_m1().Next();
  garage_m1().Next();
  EXPECT_EQ(GarageM1::_index, 2);
  EXPECT_TRUE(on("Next"));
  EXPECT_TRUE(on("Prev"));
}

TEST_F(GarageTest, PagingClosesTheMessagePanelsInGarageButNotInGarageM1) {
  for (bool m1 : {false, true}) {
    open(m1, 3);
    m1 ? garage_m1().Next() : garage().Next();
    m1 ? garage_m1().Buy() : garage().Buy();  // balance 0: the shortfall panel
    ASSERT_TRUE(on("P0"));
    // Buy opened only the shortfall panel, so the other one is opened by hand to see what paging
    // does to both.
    find("G/P1").set_active(true);
    m1 ? garage_m1().Prevoius() : garage().Prevoius();
    EXPECT_EQ(on("P0"), m1) << (m1 ? "GarageM1" : "Garage");
    EXPECT_EQ(on("P1"), m1) << (m1 ? "GarageM1" : "Garage");
    // The closing handlers are spelled ok and Ok, but both must hide the two panels whichever was
    // open.
    m1 ? garage_m1().ok() : garage().Ok();
    EXPECT_FALSE(on("P0"));
    EXPECT_FALSE(on("P1"));
  }
}

TEST_F(GarageTest, UnlockAllCarsOwnsEveryPositionForGood) {
  store_->set_int("UnlockAllCars", 1);
  open(false, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(store_->get_int("Vehicle" + std::to_string(i)), 1) << i;
  EXPECT_FALSE(store_->has_key("Vehicle4"));
  // Taking the flag back and loading the scene again shows that ownership was written to each
  // vehicle's own key and no longer depends on the flag.
  store_->set_int("UnlockAllCars", 0);
  load("GarageTest");
  frames(1);
  garage().Next();
  EXPECT_EQ(text("Price"), "Own ");
  EXPECT_EQ(store_->get_int("Vehicle1"), 1);
}

TEST_F(GarageTest, UnlockAllCarsIsReadByGarageM1ForItsOwnLength) {
  store_->set_int("UnlockAllCars", 1);
  open(true, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store_->get_int("Vehicle" + std::to_string(i)), 1) << i;
  // With three vehicles the keys end at Vehicle2; a fourth would mark a vehicle this garage does
  // not have.
  EXPECT_FALSE(store_->has_key("Vehicle3"));
}

TEST_F(GarageTest, OnlyExactlyOneCountsAsOwned) {
  store_->set_int("Vehicle1", 2);
  store_->set_int("TotalCash", 1000);
  open(true, 3);
  garage_m1().Next();
  EXPECT_EQ(text("Price"), "1000");
  // A stored 2 does not count as owned, so the purchase goes through: it takes the full 1000 and
  // overwrites the 2 with 1.
  garage_m1().Buy();
  EXPECT_EQ(store_->get_int("Vehicle1"), 1);
  EXPECT_EQ(cash(), 0);
}

TEST_F(GarageTest, GarageM1PlaysItsClickOnEveryHandler) {
  open(true, 3);
  auto* click = find("G/Click").get_component<hl::AudioSource>();
  for (const char* handler : {"Prevoius", "Next", "Buy", "clicksound", "SetVehicle"}) {
    // Silenced before every call, as a clip still running from the previous handler would pass for
    // the click of this one.
    click->stop();
    // Looked up by name in the type registry, so the test also needs these handlers to be
    // registered under exactly these names. By the time Buy is called, Prevoius and Next have
    // wrapped to 2 and back to 0, so it clicks even on an owned vehicle.
    const hl::MethodInfo* m = hl::TypeRegistry::get().find("GarageM1")->method(handler);
    ASSERT_NE(m, nullptr) << handler;
    m->call(garage_m1(), {});
    EXPECT_TRUE(click->is_playing()) << handler;
  }
  click->stop();
  garage_m1().ok();
  EXPECT_FALSE(click->is_playing()) << "ok plays no click";
}

TEST_F(GarageTest, GarageM1LeavesForItsTwoScenesByName) {
  for (auto [handler, scene] :
       {std::pair{"SelectVehicle", "Levelselection"}, std::pair{"Back", "Modeselection"}}) {
    // An empty scene of the expected name gives the handler something to load.
    add_scene(scene, R"({"objects": []})");
    open(true, 2);
    const hl::MethodInfo* m = hl::TypeRegistry::get().find("GarageM1")->method(handler);
    m->call(garage_m1(), {});
    EXPECT_EQ(engine_->active_scene()->name, "GarageM1Test") << "the load happens at the end of the frame";
    frames(1);
    EXPECT_EQ(engine_->active_scene()->name, scene);
  }
}

TEST_F(GarageTest, APriceListShorterThanTheVehiclesStopsTheHandlerWithAnErrorNotACrash) {
  store_->set_int("TotalCash", 50000);
  // Three vehicles but only two prices, so a single step back from 0 wraps to the one vehicle
  // without a price.
  open(true, 3, 2);
  // Index 2 has no price: the handler stops there, as at any handler boundary.
  engine_->guarded(garage_m1(), "Prevoius", [&] { garage_m1().Prevoius(); });
  // The log has to name the list that was too short, so that a faulty scene can be traced to its
  // field.
  EXPECT_TRUE(hl::Log::contains("VehiclePrice"));
  EXPECT_EQ(cash(), 50000);
  garage_m1().Next();  // back at 0: the garage goes on working
  // The owned mark shows that the failed step had already moved the index to 2: from there Next
  // wraps to vehicle 0. Had the index stayed at 0, Next would show 1000.
  EXPECT_EQ(text("Price"), " ");
}

}  // namespace
