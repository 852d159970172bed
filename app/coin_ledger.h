// The coins' ledger of random play: every write of "TotalCash" must be one of the operations
// the game pays or charges, applied to the balance it replaced and held within the 32-bit range
// as the game holds it. A cargo completion (+1000) and a mode-2 completion (+500) are each
// followed at once by the level's unlock flag, a purchase (the vehicle's price, from a balance
// that reaches it) by the vehicle's flag, the garage's reward (+4000) by no flag. Each write is
// checked on its own, however many fall between two checks; the starting balance can be any.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hl/progress_store.h"

namespace hl {

class CoinLedger {
 public:
  static constexpr long long kCargoReward = 1000;
  static constexpr long long kMode2Reward = 500;
  static constexpr long long kGarageReward = 4000;

  // What the ledger asks of the game at the moment of a write.
  struct Game {
    // The price of a vehicle in each live garage (none when no garage is live).
    std::function<std::vector<long long>(long long vehicle)> prices;
    // Whether "UnlockAllCars" owns every vehicle (a garage then owns them without a purchase).
    std::function<bool()> all_cars_unlocked;
  };

  CoinLedger(long long balance, Game game);

  // A write of the game's store, as it returns.
  void written(std::string_view key, const ProgressStore::Value& value);
  // Where a handler's writes end (an action of the play, a frame): a payment that no flag
  // followed is the garage's reward.
  void settle();

  // The first write that the game's rules do not explain; empty while every one is explained.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] long long balance() const { return balance_; }

  struct Counts {
    long long cargo_completions = 0;
    long long mode2_completions = 0;
    long long rewards = 0;
    long long purchases = 0;
  };
  [[nodiscard]] const Counts& counts() const { return counts_; }

 private:
  struct Payment {
    long long before;
    long long after;
  };
  void completion(std::string_view key, const ProgressStore::Value& value, long long reward,
                  long long& count);
  void vehicle_owned(std::string_view key, long long vehicle);
  void fail(const std::string& why);
  [[nodiscard]] static std::string change(const Payment& p);

  Game game_;
  long long balance_;
  std::optional<Payment> unclaimed_;  // the latest write of the balance that no flag has followed yet
  std::string failure_;
  Counts counts_;
};

}  // namespace hl
