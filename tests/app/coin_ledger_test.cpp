// Random play's coin ledger: each write of the balance must be a completion, the garage's reward
// or a purchase applied to the balance it replaced, held within the 32-bit range, however many
// fall between two checks and from any starting balance.
#include "coin_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace hl::test {
namespace {

// Both limits are long long, so sums such as kMin + 4000 are worked out in the wider type and
// narrowed only in cash().
constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
constexpr long long kMin = std::numeric_limits<std::int32_t>::min();

// One store write as the ledger is told of it. The value keeps its stored type, since a balance
// written as a float is refused whatever its amount.
struct Write {
  std::string key;
  ProgressStore::Value value;
};
// The cast picks the integer alternative of the value; v must already lie within kMin to kMax, or
// the narrowing would change it.
Write cash(long long v) { return {"TotalCash", static_cast<std::int32_t>(v)}; }
Write flag(std::string key) { return {std::move(key), std::int32_t{1}}; }

// One ledger's run: the balance it starts from, the writes in order, and what it must report.
// Counts left out are zero and still checked, so a refused case also proves that the refused write
// was not counted.
struct Case {
  const char* name;
  long long start;
  std::vector<Write> writes;  // all between two checks
  const char* failure;        // a part of the failure; empty: every write explained
  CoinLedger::Counts counts{};
  // Lets a vehicle's flag come with no payment before it, as for Vehicle3; Vehicle0 needs no such
  // leave.
  bool all_cars = false;
};

// The garages' prices, as the shipped scenes set them.
const std::vector<long long> kPrices = {0, 3000, 6000, 10000};

TEST(CoinLedger, ExplainsEachWriteOfTheBalanceByTheGamesRules) {
  // A payment is the difference between neighbouring balances, and a flag directly after it tells
  // what it was for. From -5000, the write of -1000 adds 4000, a reward with no flag; the write of
  // 0 adds 1000 and UnlockLevel9 makes it a cargo completion. At the cap the difference shrinks:
  // kMax - 100 to kMax is only 100, yet passes as a reward.
  const Case cases[] = {
      // What the design wants.
      {"four cargo completions (a finish re-entered)",
       0,
       {cash(1000), flag("UnlockLevel2"), cash(2000), flag("UnlockLevel2"), cash(3000), flag("UnlockLevel2"),
        cash(4000), flag("UnlockLevel2")},
       "",
       {.cargo_completions = 4}},
      {"three mode-2 completions",
       0,
       {cash(500), flag("UnlockLevelM20"), cash(1000), flag("UnlockLevelM20"), cash(1500),
        flag("UnlockLevelM21")},
       "",
       {.mode2_completions = 3}},
      {"a capped reward, then a purchase",
       kMax - 100,
       {cash(kMax), cash(kMax - 3000), flag("Vehicle1")},
       "",
       {.rewards = 1, .purchases = 1}},
      {"completions at the cap",
       kMax,
       {cash(kMax), flag("UnlockLevel0"), cash(kMax), flag("UnlockLevelM20")},
       "",
       {.cargo_completions = 1, .mode2_completions = 1}},
      {"from a negative balance",
       -5000,
       {cash(-1000), cash(0), flag("UnlockLevel9")},
       "",
       {.cargo_completions = 1, .rewards = 1}},
      {"from the lowest balance", kMin, {cash(kMin + 4000)}, "", {.rewards = 1}},
      {"a level number outside the scene's",
       0,
       {cash(1000), flag("UnlockLevel-1")},
       "",
       {.cargo_completions = 1}},
      {"vehicle 0 owned from the start", 0, {flag("Vehicle0")}, ""},
      {"every vehicle owned under UnlockAllCars", 0, {flag("Vehicle0"), flag("Vehicle3")}, "", {}, true},
      // What it must refuse.
      {"a completion that paid nothing", 0, {flag("UnlockLevel3")}, "'UnlockLevel3' paid nothing"},
      {"a completion that paid twice its reward",
       0,
       {cash(2000), flag("UnlockLevel3")},
       "'UnlockLevel3' changed TotalCash by 2000 (from 0); a completion pays 1000"},
      {"a completion flag other than 1",
       0,
       {cash(1000), {"UnlockLevel0", std::int32_t{2}}},
       "a value other than 1"},
      // The sum is a reward's, but it came in two writes.
      {"two payments of half a reward", 0, {cash(2000), cash(4000)}, "changed TotalCash by 2000 (from 0)"},
      {"a payment with something else written before its flag",
       0,
       {cash(1000), {"music", 0.5f}, flag("UnlockLevel0")},
       "by 1000 (from 0) that no completion"},
      {"a purchase the balance does not reach",
       1000,
       {cash(-2000), flag("Vehicle1")},
       "'Vehicle1' changed TotalCash by -3000 (from 1000); its price is 3000"},
      {"a purchase at another price", 5000, {cash(1000), flag("Vehicle1")}, "its price is 3000"},
      {"a vehicle owned for nothing", 0, {flag("Vehicle2")}, "'Vehicle2' was written with no purchase"},
      {"the balance written as a float", 0, {{"TotalCash", 4000.0f}}, "written as a float"},
  };
  for (const auto& c : cases) {
    // A new ledger for each case, so no balance or count carries over. The callbacks give it a
    // vehicle's prices and whether all cars are unlocked.
    CoinLedger ledger(c.start,
                      {[](long long vehicle) {
                         // at() throws for a vehicle outside 0 to 3, so a mistyped case cannot
                         // read past the table.
                         return std::vector<long long>{kPrices.at(static_cast<std::size_t>(vehicle))};
                       },
                       [&c] { return c.all_cars; }});
    for (const auto& w : c.writes) ledger.written(w.key, w.value);
    // Ends the run, so that a last balance write with no flag after it, as in "from the lowest
    // balance", is accounted for before the results are read.
    ledger.settle();
    // A search for an empty text succeeds in any message, so a case that expects no failure
    // compares the whole string instead.
    if (*c.failure == '\0') {
      EXPECT_EQ(ledger.failure(), "") << c.name;
    } else {
      EXPECT_NE(ledger.failure().find(c.failure), std::string::npos) << c.name << ": " << ledger.failure();
    }
    EXPECT_EQ(ledger.counts().cargo_completions, c.counts.cargo_completions) << c.name;
    EXPECT_EQ(ledger.counts().mode2_completions, c.counts.mode2_completions) << c.name;
    EXPECT_EQ(ledger.counts().rewards, c.counts.rewards) << c.name;
    EXPECT_EQ(ledger.counts().purchases, c.counts.purchases) << c.name;
  }
}

// 5000 to 2000 is the 3000 that Vehicle1 costs in the table above, but an empty price list leaves
// nothing to match it against. The failure is read without settle(): the flag's own write must
// raise it.
TEST(CoinLedger, APurchaseWithNoGarageLiveIsUnexplained) {
  CoinLedger ledger(5000, {[](long long) { return std::vector<long long>{}; }, [] { return false; }});
  ledger.written("TotalCash", std::int32_t{2000});
  ledger.written("Vehicle1", std::int32_t{1});
  EXPECT_NE(ledger.failure().find("no garage is live to price it"), std::string::npos) << ledger.failure();
}

}  // namespace
}  // namespace hl::test
