// The persistent ad manager: starts the ad service once consent allows ad requests, keeps the
// banner slots, and loads and shows the interstitial, app-open, rewarded and rewarded-interstitial
// formats behind its own panels. It is created with the first scene and survives every load.
// Until one exists, `instance` is empty and every ad request through the facade does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hl/ad_service.h"
#include "hl/engine.h"

namespace haulage {

// A slot's size choice.
enum class BannerAdSize : std::int32_t {
  Banner = 0,           // 320x50
  MediumRectangle = 1,  // 300x250
  IABBanner = 2,        // 468x60
  Leaderboard = 3,      // 728x90
  adaptiveSize = 4,     // anchored adaptive, full screen width, current orientation
};
// Scene data names sizes; a number is kept as it is, and `_AdSize` checks it.
constexpr auto enum_names(BannerAdSize) {
  return hl::enum_table<BannerAdSize>({{"Banner", BannerAdSize::Banner},
                                       {"MediumRectangle", BannerAdSize::MediumRectangle},
                                       {"IABBanner", BannerAdSize::IABBanner},
                                       {"Leaderboard", BannerAdSize::Leaderboard},
                                       {"adaptiveSize", BannerAdSize::adaptiveSize}},
                                      /*accepts_numbers=*/true);
}

// One banner slot's configuration, as the scene sets it, with the two flags the code keeps.
class bannerView {
 public:
  std::string BannerId;  // replaced by the sample id in test mode or when empty
  hl::ads::AdPosition BannerPosition = hl::ads::AdPosition::Top;
  BannerAdSize adSize = BannerAdSize::Banner;
  bool isAlwaysShowingAd = false;  // visible from the moment it has loaded, without a show request
  bool isAlreadyShowing = false;   // the slot is meant to be visible
  bool bannerLoaded = false;       // the slot's banner holds a loaded ad
  hl::ads::AdSize _adsize;         // the size last computed by _AdSize (empty before)

  // Computes the ad-service size for `adSize` anew, keeps it in `_adsize` and returns it; a
  // value outside the enumeration returns the size kept before.
  hl::ads::AdSize _AdSize();
};

class AdmobAdManager : public hl::Script {
 public:
  static inline hl::Ref<AdmobAdManager> instance;

  // ---- configuration (scene) ----
  hl::Ref<hl::GameObject> blackScreen;          // covers the game while an app-open ad is up
  hl::Ref<hl::GameObject> loadingAdPanel;       // shown during the wait before an ad
  hl::Ref<hl::GameObject> rewardGarentedPanel;  // the reward was granted
  hl::Ref<hl::GameObject> failToLoadAdPanel;    // no rewarded ad could be shown
  bool ShowTestAds = false;
  bool showLoadingAdsPanel = false;  // freeze the game for 2 real seconds before a full-screen ad
  bool stopShowingAds = false;       // master switch: ads off
  hl::List<bannerView> banner;       // slot i is element i
  std::string interstitialAdID;
  std::string RewardeInterstitialAdID;
  bool wantToShowRewardedInterstitialAd = false;
  std::string rewardedVideoID;
  bool wantToShowVideoAd = false;
  std::string appOpenAdID;
  bool showAppOpenAd = false;

  // ---- run-time state ----
  hl::List<std::shared_ptr<hl::ads::BannerView>> _bannerView;
  std::shared_ptr<hl::ads::InterstitialAd> _interstitialAd;
  bool isLoadingIntersitialAd = false;
  std::shared_ptr<hl::ads::AppOpenAd> appOpenAd;
  bool wentToBackground = false;
  std::shared_ptr<hl::ads::RewardedAd> _rewardedAd;
  std::shared_ptr<hl::ads::RewardedInterstitialAd> _rewardedInterstitialAd;
  bool isLoadingRewardedINtersitialAd = false;
  bool isLoadedRewardedIntersitialAd = false;
  std::int32_t retryAttemptRewarded = 0;
  float currentTimeScale = 1.0f;

  void awake() override;
  void on_destroy() override;
  // The app's pause (true) and resume (false) notification: the app-open trigger.
  void on_application_pause(bool paused) override;

  void InitAds();
  void showBannerAd(int index);
  void hideBanner(int index);
  void hideBannerAdsForAppOpen();
  void showBannersForAppOpenAd();

  void LoadInterstitialAd();
  void ShowAdmobInterstitialAd();

  void LoadAppOpenAd();
  void showAdmobAppOpenAd();
  // Called by name 0.15 s after the app resumes.
  void DelayInAppOpen();

  void LoadRewardedAd();
  void ShowRewardedVideoAd();
  // Also called by name after the back-off delay.
  void LoadRewardedInterstitialAd();
  void ShowRewardedInterstitialAd();
  void Show_RewardedVideoAd_RewardedIntersitialAd();

  // Full-screen requests under way (tests): a show sequence counts until its ad ends.
  [[nodiscard]] int fullScreenRequests() const { return fullScreenRequests_; }

 private:
  void onInitializationComp();
  void CreateBannerView();
  void CreateBannerViewCustom(int index);
  void LoadBannerAd(int index);
  void ListenToAdEvents(const std::shared_ptr<hl::ads::BannerView>& view, int index);

  hl::Sequence showInstersitialAd();
  void RegisterReloadHandler(const std::shared_ptr<hl::ads::InterstitialAd>& ad);
  void adClosed();

  void RegisterEventHandlers(const std::shared_ptr<hl::ads::AppOpenAd>& ad);

  hl::Sequence showVideoAd();
  void RegisterVideoAdEventHandlers(const std::shared_ptr<hl::ads::RewardedAd>& ad);
  hl::Sequence rewardedIntersitial();
  void RegisterEventHandlers(const std::shared_ptr<hl::ads::RewardedInterstitialAd>& ad);
  void gotReward();
  void rewardGarented();
  void failToLoadAd();

  // Nothing reaches the ad service unless consent allows ad requests.
  [[nodiscard]] static bool adRequestsAllowed();
  void applyTestAdRule(std::string& id, const char* sample) const;

  // Overlapping full-screen requests share one saved time scale: the one in force before the
  // first of them, put back when the last of them ends.
  void beginFullScreenRequest(bool withPanel);
  void endFullScreenRequest();
  // The request carried by `ad`, shown by a sequence, ends (once) at its close, failure to open,
  // or (rewarded interstitial) when the game runs again during the ad.
  void releaseRequestOf(const hl::ads::FullScreenAd* ad);
  void restoreTimeScale();

  // A handle is destroyed before a new one replaces it; an ad still on screen is kept until it
  // has closed, so that its events still end its request.
  template <class Ad>
  void releaseHandle(std::shared_ptr<Ad>& held);
  template <class Ad>
  void shownAdEnded(const std::shared_ptr<Ad>& ad, const std::shared_ptr<Ad>& held);
  void destroyAll();

  // Runs an ad-service callback as a handler of this manager, so that a fault in it is logged
  // with the manager's name and stops only that callback.
  template <class F>
  static void handle(const hl::Ref<AdmobAdManager>& self, const char* handler, F&& fn);

  bool initStarted_ = false;
  bool rewardedLoading_ = false;
  int fullScreenRequests_ = 0;
  bool panelLeftOn_ = false;  // an ad ended while another request held the game, leaving the panel up
  std::vector<const hl::ads::FullScreenAd*> requestCarriers_;
  std::vector<std::shared_ptr<hl::ads::FullScreenAd>> onScreen_;
};

}  // namespace haulage
