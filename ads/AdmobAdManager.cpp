#include "ads/AdmobAdManager.h"

#include "platform/reflect.h"

namespace haulage {

// The manager's formats and banners come with the ad service; these are its entry points.
void AdmobAdManager::showBannerAd(int /*index*/) {}
void AdmobAdManager::hideBanner(int /*index*/) {}
void AdmobAdManager::ShowAdmobInterstitialAd() {}
void AdmobAdManager::ShowRewardedVideoAd() {}

HAULAGE_REGISTER(AdmobAdManager, t) {
  t.method("showBannerAd", &AdmobAdManager::showBannerAd).method("hideBanner", &AdmobAdManager::hideBanner);
  t.method("ShowAdmobInterstitialAd", &AdmobAdManager::ShowAdmobInterstitialAd);
  t.method("ShowRewardedVideoAd", &AdmobAdManager::ShowRewardedVideoAd);
}

}  // namespace haulage
