// App-open ads on return from the background: the 0.15 s game-time check, one check for several
// resumes, the black screen and the banners around the ad, and no app-open ad after a return
// from another full-screen ad.
#include "ads_fixture.h"

namespace haulage::test {
namespace {

class AppOpenTest : public AdsTest {
 protected:
  void background_and_back() {
    engine_->app_pause(true);
    frames(1);
    engine_->app_pause(false);
    frames(1);  // the resume is delivered in this frame
  }
};

TEST_F(AppOpenTest, TheCheckRunsOnTheFirstFrameAfterPointFifteenGameSeconds) {
  start_ads();
  manager().showBannerAd(0);
  background_and_back();
  EXPECT_TRUE(manager().wentToBackground);
  int shown_after = frames_until([&] { return shows(AdFormat::app_open) == 1; });
  EXPECT_EQ(shown_after, 9);  // 0.15 s at 60 frames a second
  EXPECT_TRUE(active("Ads/Black"));
  frames(1);
  EXPECT_TRUE(hl::Log::contains("App open ad full screen content opened."));
  EXPECT_FALSE(banner_visible(0));  // hidden for the ad, still meant to be visible
  EXPECT_TRUE(manager().banner[0].isAlreadyShowing);
  seconds(ads_.settings().close_after + 0.05);
  EXPECT_FALSE(active("Ads/Black"));
  EXPECT_TRUE(banner_visible(0));
  EXPECT_FALSE(banner_visible(1));  // hidden before the ad, hidden after
  EXPECT_FALSE(manager().wentToBackground);
  EXPECT_EQ(loads(AdFormat::app_open), 2);
  // The ad's own pause and resume do not bring another one.
  seconds(2);
  EXPECT_EQ(shows(AdFormat::app_open), 1);
  EXPECT_EQ(time_scale(), 1.0f);  // never touched
}

TEST_F(AppOpenTest, SeveralResumesWithinTheDelayMakeOneCheckAfterTheLast) {
  start_ads();
  engine_->app_pause(true);
  frames(1);
  for (int i = 0; i < 3; ++i) {
    engine_->app_pause(false);
    frames(i == 2 ? 1 : 4);  // the last resume is delivered in this frame
  }
  EXPECT_EQ(shows(AdFormat::app_open), 0);
  int shown_after = frames_until([&] { return shows(AdFormat::app_open) > 0; });
  EXPECT_EQ(shown_after, 9);
  seconds(0.5);
  EXPECT_EQ(shows(AdFormat::app_open), 1);
  EXPECT_EQ(log_count("App open ad is not ready yet."), 0);  // a second check would find none ready
}

TEST_F(AppOpenTest, NoAdAtTheReturnLogsAndLoadsAndTheNextReturnShowsIt) {
  ads_.settings().of(AdFormat::app_open).fill_rate = 0;
  start_ads();
  ads_.settings().of(AdFormat::app_open).fill_rate = 1;
  background_and_back();
  seconds(0.2);
  EXPECT_EQ(log_count("App open ad is not ready yet."), 1);
  EXPECT_FALSE(active("Ads/Black"));
  EXPECT_EQ(loads(AdFormat::app_open), 2);
  EXPECT_TRUE(manager().wentToBackground);  // stays set: the next return tries again
  seconds(1);
  background_and_back();
  seconds(0.2);
  EXPECT_EQ(shows(AdFormat::app_open), 1);
}

TEST_F(AppOpenTest, NoAppOpenAdAfterAnInterstitialShownWithTheGameFrozen) {
  start_ads();
  manager().ShowAdmobInterstitialAd();
  seconds(2 + ads_.settings().close_after + 2);
  EXPECT_EQ(shows(AdFormat::interstitial), 1);
  EXPECT_EQ(shows(AdFormat::app_open), 0);
  EXPECT_EQ(log_count("App open ad is not ready yet."), 0);
  EXPECT_FALSE(manager().wentToBackground);
}

TEST_F(AppOpenTest, NoAppOpenAdAfterARewardedInterstitial) {
  start_ads();
  manager().ShowRewardedInterstitialAd();
  seconds(2 + ads_.settings().close_after + 2);
  EXPECT_EQ(shows(AdFormat::rewarded_interstitial), 1);
  EXPECT_EQ(shows(AdFormat::app_open), 0);
}

TEST_F(AppOpenTest, SwitchedOffThePauseAndResumeDoNothingButTheAdStillLoadsAndShows) {
  start_ads({{"showAppOpenAd", false}});
  EXPECT_EQ(loads(AdFormat::app_open), 1);
  background_and_back();
  seconds(1);
  EXPECT_FALSE(manager().wentToBackground);
  EXPECT_EQ(shows(AdFormat::app_open), 0);
  manager().showAdmobAppOpenAd();
  EXPECT_EQ(shows(AdFormat::app_open), 1);
  EXPECT_TRUE(active("Ads/Black"));
}

TEST_F(AppOpenTest, AFailureToOpenClearsTheCoverAndLoadsAgain) {
  ads_.settings().of(AdFormat::app_open).fail_to_open = true;
  start_ads();
  manager().showBannerAd(0);
  background_and_back();
  seconds(0.2);
  EXPECT_FALSE(active("Ads/Black"));
  EXPECT_TRUE(banner_visible(0));  // never hidden: the opened handler did not run
  EXPECT_TRUE(manager().wentToBackground);
  EXPECT_EQ(loads(AdFormat::app_open), 2);
  EXPECT_TRUE(
      hl::Log::contains("App open ad failed to open full screen content with error : Internal error"));
}

TEST_F(AppOpenTest, TheCheckWaitsWhileGameTimeStandsStill) {
  start_ads();
  engine_->set_time_scale(0);
  background_and_back();
  seconds(5);
  EXPECT_EQ(shows(AdFormat::app_open), 0);
  engine_->set_time_scale(1);
  seconds(0.2);
  EXPECT_EQ(shows(AdFormat::app_open), 1);
}

TEST_F(AppOpenTest, OverlappingLoadsLeaveOneLiveAd) {
  start_ads();
  for (int i = 0; i < 4; ++i) manager().LoadAppOpenAd();
  seconds(1);
  EXPECT_EQ(loads(AdFormat::app_open), 5);
  EXPECT_EQ(ads_.live(AdFormat::app_open), 1);
  EXPECT_TRUE(manager().appOpenAd->can_show());
}

}  // namespace
}  // namespace haulage::test
