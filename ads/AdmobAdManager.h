// The persistent ad manager. Until it is created, `instance` is empty and every ad request
// through the facade does nothing.
#pragma once

#include "platform/engine.h"

namespace haulage {

class AdmobAdManager : public hl::Script {
 public:
  static inline hl::Ref<AdmobAdManager> instance;

  void showBannerAd(int index);
  void hideBanner(int index);
  void ShowAdmobInterstitialAd();
  void ShowRewardedVideoAd();
};

}  // namespace haulage
