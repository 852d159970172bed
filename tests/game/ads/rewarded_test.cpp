// The rewarded and rewarded-interstitial formats: rewards, panels, the back-off reload of the
// rewarded interstitial, and the choice between the two.
#include <cmath>

#include "ads_fixture.h"

namespace haulage::test {
namespace {

// Plays the two rewarding formats side by side, because they end differently. A rewarded ad holds
// the game from the request to its close and then loads its successor. A rewarded interstitial
// gives the game back at its impression, shows a result panel at its close and loads nothing; only
// a later request that finds no ad schedules a reload, after a growing delay. Fill, opening,
// reward and latency are set through the ad settings, and the effects are read from load counts,
// panels, the log and the time scale.
class RewardedTest : public AdsTest {};

TEST_F(RewardedTest, NotWantedMeansNeverLoadedAndRequestsHaveNoEffect) {
  start_ads({{"wantToShowVideoAd", false}});
  EXPECT_EQ(loads(AdFormat::rewarded), 0);
  manager().ShowRewardedVideoAd();
  EXPECT_EQ(time_scale(), 1.0f);
  // The request ended before starting its wait, so no freeze can follow later.
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
  // A direct call is refused as well, so the setting governs loading itself and not just the load
  // at start-up.
  manager().LoadRewardedAd();
  EXPECT_EQ(loads(AdFormat::rewarded), 0);
}

TEST_F(RewardedTest, AWatchedAdRewardsInTheLogAndLoadsTheNext) {
  start_ads();
  // Half speed makes the restore visible: a reset to 1 would fail the check after the close.
  engine_->set_time_scale(0.5f);
  manager().ShowRewardedVideoAd();
  EXPECT_EQ(time_scale(), 0.0f);
  EXPECT_FALSE(active("Ads/Loading"));  // this format shows no loading panel
  seconds(2.05);
  EXPECT_EQ(shows(AdFormat::rewarded), 1);
  seconds(ads_.settings().close_after);
  // Each line must appear exactly once, which also catches a handler attached or called twice.
  for (const char* line :
       {"Rewarded ad full screen content opened.", "Rewarded ad recorded an impression.",
        "Rewarded ad paid 1500 USD.", "Rewarding User",
        "Rewarded ad rewarded the user. Type: coins, amount: 10.", "Rewarded ad full screen content closed."})
    EXPECT_EQ(log_count(line), 1) << line;
  EXPECT_TRUE(logged_before("Rewarding User", "Rewarded ad rewarded the user."));
  EXPECT_TRUE(logged_before("Rewarded ad rewarded the user.", "Rewarded ad full screen content closed."));
  EXPECT_FLOAT_EQ(time_scale(), 0.5f);
  EXPECT_FALSE(active("Ads/Reward"));  // no panel for this format
  EXPECT_EQ(loads(AdFormat::rewarded), 2);
  EXPECT_EQ(ads_.live(AdFormat::rewarded), 0);  // the shown one destroyed, the next loading
}

TEST_F(RewardedTest, ClosedBeforeTheRewardRestoresAndLoadsWithoutARewardLine) {
  // The ad now closes without granting its reward, as when a player leaves early.
  ads_.settings().reward = false;
  start_ads();
  manager().ShowRewardedVideoAd();
  seconds(2.05 + ads_.settings().close_after);
  EXPECT_FALSE(hl::Log::contains("Rewarding User"));
  EXPECT_FALSE(hl::Log::contains("rewarded the user"));
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_EQ(loads(AdFormat::rewarded), 2);
}

TEST_F(RewardedTest, NoAdAtTheRequestUnfreezesAfterTheWaitAndLoadsAgain) {
  ads_.settings().of(AdFormat::rewarded).fill_rate = 0;
  start_ads();
  EXPECT_EQ(log_count("Rewarded ad failed to load an ad with error : No fill"), 1);
  manager().ShowRewardedVideoAd();
  frames(119);
  EXPECT_EQ(time_scale(), 0.0f);
  frames(1);
  EXPECT_EQ(time_scale(), 1.0f);
  // Having no ad is not reported to the player in this format; the failure panel belongs to an ad
  // that was held but could not open.
  EXPECT_FALSE(active("Ads/Fail"));
  EXPECT_EQ(loads(AdFormat::rewarded), 2);  // so that one failed load does not end the format
}

TEST_F(RewardedTest, AFailureToOpenShowsTheFailurePanelAndLoadsAgain) {
  // The load still succeeds with this setting; the ad fails when it is shown, after the two-second
  // wait.
  ads_.settings().of(AdFormat::rewarded).fail_to_open = true;
  start_ads();
  manager().ShowRewardedVideoAd();
  seconds(2.05);
  EXPECT_TRUE(active("Ads/Fail"));
  EXPECT_FALSE(active("Ads/Reward"));
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_EQ(loads(AdFormat::rewarded), 2);
  EXPECT_TRUE(
      hl::Log::contains("Rewarded ad failed to open full screen content with error : Internal error"));
}

TEST_F(RewardedTest, RewardedInterstitialRunsTheGameFromItsImpressionAndShowsTheRewardPanel) {
  start_ads();
  EXPECT_TRUE(manager().isLoadedRewardedIntersitialAd);
  // The two lists are matched by index below, so equal lengths are a precondition for the loop.
  ASSERT_EQ(ads_.stats().requests.size(), ads_.stats().requested_ids.size());
  // Stays false if this unit was never requested, so the check covers both the request and its
  // single keyword.
  bool keyword = false;
  for (std::size_t i = 0; i < ads_.stats().requests.size(); ++i)
    if (ads_.stats().requested_ids[i] == "rewarded-interstitial-unit")
      keyword = ads_.stats().requests[i].keywords.size() == 1;
  EXPECT_TRUE(keyword);
  manager().ShowRewardedInterstitialAd();
  EXPECT_TRUE(active("Ads/Loading"));
  seconds(2.05);
  EXPECT_TRUE(ads_.on_screen(AdFormat::rewarded_interstitial));
  EXPECT_EQ(time_scale(), 1.0f);  // the impression put the game back while the ad is up
  // The impression releases the time scale but not the panel, which stays until the close.
  EXPECT_TRUE(active("Ads/Loading"));
  seconds(ads_.settings().close_after);
  EXPECT_TRUE(logged_before("Rewarded interstitial ad rewarded the user. Type: coins, amount: 10.",
                            "Rewarded interstitial ad full screen content closed."));
  EXPECT_TRUE(active("Ads/Reward"));
  EXPECT_FALSE(active("Ads/Fail"));
  EXPECT_FALSE(active("Ads/Loading"));
  EXPECT_FALSE(manager().isLoadedRewardedIntersitialAd);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), 1);  // no new load at the close
}

TEST_F(RewardedTest, RewardedInterstitialClosedWithoutTheRewardStillShowsTheRewardPanel) {
  ads_.settings().reward = false;
  start_ads();
  manager().ShowRewardedInterstitialAd();
  seconds(2.05 + ads_.settings().close_after);
  EXPECT_FALSE(hl::Log::contains("Rewarding User"));
  // The panel follows from the close, not from the reward, so it appears even though no reward was
  // logged.
  EXPECT_TRUE(active("Ads/Reward"));
}

TEST_F(RewardedTest, AfterAShownRewardedInterstitialTheNextRequestFailsAndReloadsAfterTwoSeconds) {
  start_ads();
  manager().ShowRewardedInterstitialAd();
  seconds(2.05 + ads_.settings().close_after);
  manager().ShowRewardedInterstitialAd();
  // Exactly the 120 frames of the wait, so the count of frames to the reload starts at the moment
  // the delay does.
  seconds(2.0);
  EXPECT_TRUE(active("Ads/Fail"));
  EXPECT_FALSE(active("Ads/Reward"));
  // The counter goes up before the delay is worked out: 2 to the power 1 gives the 2 s measured
  // below.
  EXPECT_EQ(manager().retryAttemptRewarded, 1);
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), 1);
  int reload_after = frames_until([&] { return loads(AdFormat::rewarded_interstitial) == 2; });
  EXPECT_EQ(reload_after, 120);  // 2 game seconds
  seconds(ads_.settings().latency + 0.05);
  manager().ShowRewardedInterstitialAd();
  seconds(2.05);
  EXPECT_EQ(shows(AdFormat::rewarded_interstitial), 2);
}

TEST_F(RewardedTest, TheBackOffDoublesUpTo64Seconds) {
  ads_.settings().of(AdFormat::rewarded_interstitial).fill_rate = 0;
  // Without the panel there is no two-second freeze before the request fails, so each measured
  // delay is the back-off alone.
  start_ads({{"showLoadingAdsPanel", false}});
  // Powers of two from the attempt number: attempt 1 gives 2 s and attempt 6 gives 64 s. Attempt 7
  // would give 128 s but is held at 64.
  const double expected[] = {2, 4, 8, 16, 32, 64, 64};
  for (double delay : expected) {
    int before = loads(AdFormat::rewarded_interstitial);
    manager().ShowRewardedInterstitialAd();  // finds no ad at once
    frames(1);
    // The limit of 70 s, 4200 frames, lies above the longest delay of 64 s, 3840 frames.
    int reload_after = frames_until([&] { return loads(AdFormat::rewarded_interstitial) > before; }, 70 * 60);
    // One frame has already run since the request, so a delay of 2 s is seen after 119 more
    // frames, not 120.
    EXPECT_EQ(reload_after, static_cast<int>(std::lround(delay * 60)) - 1) << delay;
    seconds(ads_.settings().latency + 0.05);  // the reload fails again
  }
  // The cap applies to the delay and not to the counter, which goes on rising.
  EXPECT_EQ(manager().retryAttemptRewarded, 7);
}

TEST_F(RewardedTest, EarlierDelayedReloadsAreNotCancelled) {
  ads_.settings().of(AdFormat::rewarded_interstitial).fill_rate = 0;
  // A short latency lets the first reload fail by about 2.1 s, well before the second falls due at
  // 4 s.
  ads_.settings().latency = 0.1;
  start_ads({{"showLoadingAdsPanel", false}});
  int before = loads(AdFormat::rewarded_interstitial);
  manager().ShowRewardedInterstitialAd();  // reload after 2 s
  manager().ShowRewardedInterstitialAd();  // and after 4 s
  seconds(2.05);
  // 2.05 s is past the first delay only; the next two seconds take the clock to 4.05 s, past the
  // second.
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), before + 1);
  seconds(2.0);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), before + 2);
}

TEST_F(RewardedTest, TheBackOffDelayIsGameTime) {
  ads_.settings().of(AdFormat::rewarded_interstitial).fill_rate = 0;
  start_ads({{"showLoadingAdsPanel", false}});
  int before = loads(AdFormat::rewarded_interstitial);
  manager().ShowRewardedInterstitialAd();
  engine_->set_time_scale(0);
  // Ten real seconds would cover the 2 s delay five times over if it ran on real time.
  seconds(10);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), before);
  engine_->set_time_scale(1);
  // The whole delay is still to run once the game moves again, as no game time passed during the
  // stop.
  seconds(2.05);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), before + 1);
}

TEST_F(RewardedTest, ARewardedInterstitialThatFailsToOpenShowsTheFailurePanelAndDoesNotReload) {
  ads_.settings().of(AdFormat::rewarded_interstitial).fail_to_open = true;
  start_ads();
  manager().ShowRewardedInterstitialAd();
  seconds(2.05);
  EXPECT_TRUE(active("Ads/Fail"));
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_TRUE(manager().isLoadedRewardedIntersitialAd);  // stays set after a failure to open
  // Longer than the 64 s cap, so a scheduled reload of any length would have shown up by now.
  seconds(70);
  EXPECT_EQ(loads(AdFormat::rewarded_interstitial), 1);
}

TEST_F(RewardedTest, TheCombinedRequestPrefersTheRewardedAd) {
  start_ads();
  manager().Show_RewardedVideoAd_RewardedIntersitialAd();
  seconds(2.05);
  EXPECT_TRUE(ads_.on_screen(AdFormat::rewarded));
  seconds(ads_.settings().close_after);
  // The rewarded ad is loading again: the rewarded interstitial is next.
  manager().Show_RewardedVideoAd_RewardedIntersitialAd();
  seconds(2.05);
  EXPECT_TRUE(ads_.on_screen(AdFormat::rewarded_interstitial));
  seconds(ads_.settings().close_after);
  // The long latency keeps the rewarded ad loading throughout the last request, while the rewarded
  // interstitial has been used and is not reloaded at its close.
  ads_.settings().latency = 100;
  manager().LoadRewardedAd();
  manager().Show_RewardedVideoAd_RewardedIntersitialAd();  // neither showable: nothing at all
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

}  // namespace
}  // namespace haulage::test
