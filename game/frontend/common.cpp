/*
 * Writes the stored balance to a text and passes interstitial requests to the ad manager when one
 * exists.
 */
#include "frontend/common.h"

#include <algorithm>
#include <limits>
#include <string>

#include "state/progress_keys.h"

namespace haulage::front {

void show_coins(hl::Text& text) { text.text = std::to_string(hl::prefs::get_int(keys::TotalCash)); }

void interstitial_from_manager() {
  if (AdmobAdManager* manager = AdmobAdManager::instance.get()) manager->ShowAdmobInterstitialAd();
}

}  // namespace haulage::front
