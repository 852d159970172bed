/*
 * Checks a game's stored progress, write by write, for coins that appear or vanish without a
 * reason. A new balance is held as an unclaimed payment, and the next key written decides what it
 * was: a completion or a vehicle claims it, and anything else makes settle take it for a garage
 * reward. So the balance must be written before the key that explains it, and a payment at the
 * very end stays open until settle runs.
 */
#include "coin_ledger.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace hl {
namespace {

constexpr std::string_view kBalance = "TotalCash";

// The balance the game stores for `sum`: held within the 32-bit range instead of wrapping.
long long held(long long sum) {
  using Limits = std::numeric_limits<std::int32_t>;
  // Near the top a payment may therefore arrive short: 2147483600 plus 100 is held as 2147483647,
  // and the checks below accept that.
  return std::clamp<long long>(sum, Limits::min(), Limits::max());
}

// The number that follows `prefix` at once in `key` ("UnlockLevel" + 3 is "UnlockLevel3").
std::optional<long long> numbered(std::string_view key, std::string_view prefix) {
  // A key that is just the prefix, with no number, does not match.
  if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return std::nullopt;
  const char* first = key.data() + prefix.size();
  const char* last = key.data() + key.size();
  long long n = 0;
  auto [end, error] = std::from_chars(first, last, n);
  // The digits must run to the end of the key, so "Vehicle3x" is not vehicle 3.
  if (error != std::errc() || end != last) return std::nullopt;
  return n;
}

}  // namespace

CoinLedger::CoinLedger(long long balance, Game game) : game_(std::move(game)), balance_(balance) {}

std::string CoinLedger::change(const Payment& p) {
  return "changed TotalCash by " + std::to_string(p.after - p.before) + " (from " + std::to_string(p.before) +
         ")";
}

void CoinLedger::fail(const std::string& why) {
  // Only the first reason is kept; later ones never replace it.
  if (failure_.empty()) failure_ = why;
}

void CoinLedger::written(std::string_view key, const ProgressStore::Value& value) {
  if (key == kBalance) {
    // Two balance writes in a row are two payments, so the earlier one is judged before it is
    // replaced.
    settle();
    const auto* now = std::get_if<std::int32_t>(&value);
    if (!now) {
      fail("TotalCash was written as a float");
      return;
    }
    // Must read balance_ before the next line overwrites it.
    unclaimed_ = Payment{balance_, *now};
    balance_ = *now;
    return;
  }
  // "UnlockLevel" is a prefix of "UnlockLevelM2": the longer one first.
  if (numbered(key, "UnlockLevelM2")) {
    completion(key, value, kMode2Reward, counts_.mode2_completions);
  } else if (numbered(key, "UnlockLevel")) {
    completion(key, value, kCargoReward, counts_.cargo_completions);
  } else if (auto vehicle = numbered(key, "Vehicle")) {
    vehicle_owned(key, *vehicle);
  } else {
    settle();
  }
}

void CoinLedger::completion(std::string_view key, const ProgressStore::Value& value, long long reward,
                            long long& count) {
  const std::string what = "the completion that wrote '" + std::string(key) + "'";
  if (!unclaimed_) {
    fail(what + " paid nothing");
    return;
  }
  // Taking the payment out leaves none behind, so one payment cannot cover two keys.
  const Payment p = *std::exchange(unclaimed_, std::nullopt);
  if (value != ProgressStore::Value{std::int32_t{1}})
    fail(what + " stored a value other than 1");
  else if (p.after == held(p.before + reward))
    ++count;
  else
    fail(what + " " + change(p) + "; a completion pays " + std::to_string(reward));
}

void CoinLedger::vehicle_owned(std::string_view key, long long vehicle) {
  if (!unclaimed_) {
    // A garage owns vehicle 0 from the first start on, and every vehicle under "UnlockAllCars".
    if (vehicle != 0 && !game_.all_cars_unlocked())
      fail("'" + std::string(key) + "' was written with no purchase");
    return;
  }
  const Payment p = *std::exchange(unclaimed_, std::nullopt);
  const auto prices = game_.prices(vehicle);
  for (long long price : prices) {
    // The price must also have been affordable: 400 coins do not buy at 500, even if the balance
    // fell by exactly 500.
    if (p.before >= price && p.after == held(p.before - price)) {
      ++counts_.purchases;
      return;
    }
  }
  std::string known;
  for (long long price : prices) known += (known.empty() ? "" : ", ") + std::to_string(price);
  fail("the purchase that wrote '" + std::string(key) + "' " + change(p) +
       (prices.empty() ? std::string("; no garage is live to price it") : "; its price is " + known));
}

// Judges a payment no key has claimed, where only the garage reward is accepted; without one it
// does nothing.
void CoinLedger::settle() {
  if (!unclaimed_) return;
  const Payment p = *std::exchange(unclaimed_, std::nullopt);
  if (p.after == held(p.before + kGarageReward))
    ++counts_.rewards;
  else
    fail("a write " + change(p) + " that no completion, reward or purchase explains");
}

}  // namespace hl
