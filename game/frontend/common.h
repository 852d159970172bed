// Small pieces the front-end scripts share: the coin line, and ad requests that do nothing
// while no facade or ad manager is present.
#pragma once

#include <cstdint>

#include "ads/AdmobAdManager.h"
#include "ads/CallAds.h"
#include "hl/engine.h"

namespace haulage::front {

// Shows the stored coin balance as a plain decimal number.
void show_coins(hl::Text& text);

// Requests an interstitial from the ad manager itself, if there is one.
void interstitial_from_manager();

}  // namespace haulage::front
