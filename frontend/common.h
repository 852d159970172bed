// Small pieces the front-end scripts share: the coin line, and ad requests that do nothing
// while no facade or ad manager is present.
#pragma once

#include <cstdint>

#include "ads/AdmobAdManager.h"
#include "ads/CallAds.h"
#include "platform/engine.h"

namespace haulage::front {

// Shows the stored coin balance as a plain decimal number.
void show_coins(hl::Text& text);

// Adds `delta` to "TotalCash" in one step, held within the 32-bit range instead of wrapping.
void add_cash(std::int64_t delta);

// Runs `request` on the ad facade, if one has registered itself.
template <class F>
void facade(F&& request) {
  if (CallAds* ads = CallAds::instance.get()) request(*ads);
}

// Requests an interstitial from the ad manager itself, if there is one.
void interstitial_from_manager();

}  // namespace haulage::front
