// With the master switch set, every operation of the table does nothing, except the four that
// it leaves alone.
#include <functional>

#include "ads_fixture.h"

namespace haulage::test {
namespace {

class MasterSwitchTest : public AdsTest {
 protected:
  void SetUp() override { start_ads({{"stopShowingAds", true}}); }
  // Everything the network was asked or shows, and what the manager shows of itself.
  std::string footprint() {
    std::string f;
    for (int i = 0; i < hl::ads::kFormatCount; ++i)
      f += std::to_string(ads_.stats().loads[i]) + "/" + std::to_string(ads_.stats().shows[i]) + "/" +
           std::to_string(ads_.stats().created[i]) + " ";
    f += std::to_string(time_scale()) + (active("Ads/Black") ? " black" : "") +
         (active("Ads/Loading") ? " loading" : "");
    f += manager().wentToBackground ? " background" : "";
    f += " " + std::to_string(engine_->live_sequence_count()) + " " + std::to_string(hl::Log::lines().size());
    return f;
  }
};

TEST_F(MasterSwitchTest, TheSwitchedOperationsDoNothing) {
  // Start-up: no banner was created; the rewarded interstitial alone was loaded.
  EXPECT_EQ(ads_.stats().initialize_calls, 1);
  EXPECT_EQ(ads_.stats().created[0], 0);
  EXPECT_EQ(log_count("Creating Banner"), 0);
  EXPECT_EQ(loads(AdFormat::interstitial) + loads(AdFormat::app_open) + loads(AdFormat::rewarded), 0);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), 1);

  struct Row {
    const char* operation;
    std::function<void(AdmobAdManager&)> run;
  };
  const Row rows[] = {
      {"showBannerAd", [](AdmobAdManager& m) { m.showBannerAd(0); }},
      {"hideBanner", [](AdmobAdManager& m) { m.hideBanner(0); }},
      {"LoadInterstitialAd", [](AdmobAdManager& m) { m.LoadInterstitialAd(); }},
      {"ShowAdmobInterstitialAd", [](AdmobAdManager& m) { m.ShowAdmobInterstitialAd(); }},
      {"LoadAppOpenAd", [](AdmobAdManager& m) { m.LoadAppOpenAd(); }},
      {"pause", [](AdmobAdManager& m) { m.on_application_pause(true); }},
      {"resume", [](AdmobAdManager& m) { m.on_application_pause(false); }},
      {"showAdmobAppOpenAd", [](AdmobAdManager& m) { m.showAdmobAppOpenAd(); }},
      {"LoadRewardedAd", [](AdmobAdManager& m) { m.LoadRewardedAd(); }},
      {"ShowRewardedVideoAd", [](AdmobAdManager& m) { m.ShowRewardedVideoAd(); }},
      {"ShowRewardedInterstitialAd", [](AdmobAdManager& m) { m.ShowRewardedInterstitialAd(); }},
      // Finds the rewarded interstitial showable and asks for it, which then does nothing.
      {"Show_RewardedVideoAd_RewardedIntersitialAd",
       [](AdmobAdManager& m) { m.Show_RewardedVideoAd_RewardedIntersitialAd(); }},
  };
  for (const auto& row : rows) {
    std::string before = footprint();
    row.run(manager());
    seconds(3);
    EXPECT_EQ(footprint(), before) << row.operation;
  }
  EXPECT_TRUE(manager()._rewardedInterstitialAd->can_show());
}

TEST_F(MasterSwitchTest, TheOperationsItLeavesAloneStillWork) {
  manager().hideBannerAdsForAppOpen();
  EXPECT_TRUE(active("Ads/Black"));
  manager().showBannersForAppOpenAd();
  EXPECT_FALSE(active("Ads/Black"));
  // Used rewarded interstitial: a direct load request loads again.
  manager()._rewardedInterstitialAd->destroy();
  manager().LoadRewardedInterstitialAd();
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), 2);
}

}  // namespace
}  // namespace haulage::test
