#include "ads/CallAds.h"

#include "ads/AdmobAdManager.h"
#include "hl/reflect.h"

namespace haulage {

namespace {
// The manager is looked up at every request, never cached: it may arrive or leave at any time.
template <class F>
void with_manager(F&& f) {
  if (AdmobAdManager* m = AdmobAdManager::instance.get()) f(*m);
}
}  // namespace

void CallAds::start() {
  // The newest facade takes over; an earlier one survives but is no longer used.
  instance = this;
  hl::scenes::dont_destroy_on_load(object());
}

void CallAds::showAdMobBannerTopLeft() {
  with_manager([](AdmobAdManager& m) { m.showBannerAd(0); });
}
void CallAds::hideAdmobTopLeftBanner() {
  with_manager([](AdmobAdManager& m) { m.hideBanner(0); });
}
void CallAds::showAdMobBannerTopRight() {
  with_manager([](AdmobAdManager& m) { m.showBannerAd(1); });
}
void CallAds::hideAdmobTopRightBanner() {
  with_manager([](AdmobAdManager& m) { m.hideBanner(1); });
}
void CallAds::ShowAdmobRectangleBannerBottomLeft() {
  with_manager([](AdmobAdManager& m) { m.showBannerAd(2); });
}
void CallAds::hideAdmobBottomLeftBanner() {
  with_manager([](AdmobAdManager& m) { m.hideBanner(2); });
}
void CallAds::showAdmobInterstitial() {
  with_manager([](AdmobAdManager& m) { m.ShowAdmobInterstitialAd(); });
}
void CallAds::ShowAdmobRewardedVideoAd() {
  with_manager([](AdmobAdManager& m) { m.ShowRewardedVideoAd(); });
}

void Banners::on_enable() {
  // In the scene that first creates the facade, this runs before the facade's first frame.
  if (CallAds* ads = CallAds::instance.get()) {
    ads->showAdMobBannerTopLeft();
    ads->ShowAdmobRectangleBannerBottomLeft();
  }
}

void intersial::on_enable() {
  if (CallAds* ads = CallAds::instance.get()) ads->showAdmobInterstitial();
}

HAULAGE_REGISTER(CallAds, t) {
  t.static_field("instance", &CallAds::instance);
  t.method("showAdMobBannerTopLeft", &CallAds::showAdMobBannerTopLeft);
  t.method("hideAdmobTopLeftBanner", &CallAds::hideAdmobTopLeftBanner);
  t.method("showAdMobBannerTopRight", &CallAds::showAdMobBannerTopRight);
  t.method("hideAdmobTopRightBanner", &CallAds::hideAdmobTopRightBanner);
  t.method("ShowAdmobRectangleBannerBottomLeft", &CallAds::ShowAdmobRectangleBannerBottomLeft);
  t.method("hideAdmobBottomLeftBanner", &CallAds::hideAdmobBottomLeftBanner);
  t.method("showAdmobInterstitial", &CallAds::showAdmobInterstitial);
  t.method("ShowAdmobRewardedVideoAd", &CallAds::ShowAdmobRewardedVideoAd);
}
HAULAGE_REGISTER(Banners, t) { (void)t; }
HAULAGE_REGISTER(intersial, t) { (void)t; }

}  // namespace haulage
