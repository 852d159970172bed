/*
 * Shows and changes the coin balance kept in the preferences, and passes interstitial requests to
 * the ad manager.
 */
#include "frontend/common.h"

#include <algorithm>
#include <limits>
#include <string>

#include "state/progress_keys.h"

namespace haulage::front {

void show_coins(hl::Text& text) { text.text = std::to_string(hl::prefs::get_int(keys::TotalCash)); }

void add_cash(std::int64_t delta) {
  using Limits = std::numeric_limits<std::int32_t>;
  // Added in 64 bits, so 2147483647 plus 5 is held at 2147483647 below.
  std::int64_t sum = std::int64_t{hl::prefs::get_int(keys::TotalCash)} + delta;
  sum = std::clamp<std::int64_t>(sum, Limits::min(), Limits::max());
  hl::prefs::set_int(keys::TotalCash, static_cast<std::int32_t>(sum));
}

void interstitial_from_manager() {
  if (AdmobAdManager* manager = AdmobAdManager::instance.get()) manager->ShowAdmobInterstitialAd();
}

}  // namespace haulage::front
