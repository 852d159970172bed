// The ad placement facade: scenes name a placement, the facade forwards it to the ad manager
// (looked up at each request) and returns at once. With no ad manager, requests do nothing.
#pragma once

#include "hl/engine.h"

namespace haulage {

class CallAds : public hl::Script {
 public:
  static inline hl::Ref<CallAds> instance;

  void start() override;

  void showAdMobBannerTopLeft();
  void hideAdmobTopLeftBanner();
  void showAdMobBannerTopRight();
  void hideAdmobTopRightBanner();
  void ShowAdmobRectangleBannerBottomLeft();
  void hideAdmobBottomLeftBanner();
  void showAdmobInterstitial();
  void ShowAdmobRewardedVideoAd();
};

// Runs `request` on the facade, if one has registered itself; otherwise does nothing.
template <class F>
void with_facade(F&& request) {
  if (CallAds* ads = CallAds::instance.get()) request(*ads);
}

// Brings the top-left banner and the bottom-left rectangle with the object it sits on.
class Banners : public hl::Script {
 public:
  void on_enable() override;
};

// Requests an interstitial each time the object it sits on is enabled.
class intersial : public hl::Script {
 public:
  void on_enable() override;
};

}  // namespace haulage
