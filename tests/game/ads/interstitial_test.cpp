// The interstitial: its state table, the freeze behind the loading panel, the time scale put
// back at the end, and the requests that find no ad.
#include "ads_fixture.h"

namespace haulage::test {
namespace {

// Steps the engine frame by frame and follows one interstitial through load, request, show and
// close. A first load begins a short delay after start-up; a request then freezes the game for two
// real seconds, shows the held ad if there is one, and the close or failure puts the saved time
// scale back and loads the next. The tests read that path from the manager's fields, the time
// scale, the loading panel, the log and the network's counts. Ad settings that shape the first
// load are set before start-up, because that load already uses them.
class InterstitialTest : public AdsTest {
 protected:
  void expect_state(bool held, bool loading, const char* why) {
    EXPECT_EQ(manager()._interstitialAd != nullptr, held) << why;
    EXPECT_EQ(manager().isLoadingIntersitialAd, loading) << why;
  }
};

TEST_F(InterstitialTest, StateTableFromLoadToCloseAndTheNextLoad) {
  // Zero keeps the ad on screen until the test closes it, so the opened state can be checked
  // without a race against the automatic close.
  ads_.settings().close_after = 0;
  given_consent();
  load_manager();
  expect_state(false, false, "none");
  // The extra 0.02 s is just over one frame at 60 a second, enough to pass the delay but not to
  // finish the load.
  seconds(ads_.settings().init_delay + 0.02);
  expect_state(false, true, "loading");
  EXPECT_TRUE(hl::Log::contains("loading intersitial ad"));
  seconds(ads_.settings().latency);
  expect_state(true, true, "held: the flag stays set");
  EXPECT_TRUE(hl::Log::contains("Interstitial ad loaded with response : response sandbox-"));
  manager().ShowAdmobInterstitialAd();
  seconds(2.05);
  expect_state(true, false, "on screen: cleared by the opened handler");
  EXPECT_TRUE(hl::Log::contains("Intersitial ad opened"));
  EXPECT_EQ(loads(AdFormat::interstitial), 1);
  ads_.close_ad();
  frames(1);
  expect_state(false, true, "closed: a new load at once, the shown ad destroyed");
  EXPECT_EQ(loads(AdFormat::interstitial), 2);
  EXPECT_TRUE(hl::Log::contains("intersitial ad closed"));
  // The closed ad is gone and its successor is still loading, so no handle exists at this moment.
  EXPECT_EQ(ads_.live(AdFormat::interstitial), 0);
}

TEST_F(InterstitialTest, TheFreezeTimelineWithTheLoadingPanel) {
  start_ads();
  // A scale other than 1 tells a restored value from a plain reset to 1.
  engine_->set_time_scale(0.8f);
  manager().ShowAdmobInterstitialAd();
  EXPECT_EQ(time_scale(), 0.0f);
  EXPECT_TRUE(active("Ads/Loading"));
  EXPECT_FLOAT_EQ(manager().currentTimeScale, 0.8f);
  // Set by hand, so that finding it false later proves the opened handler cleared it.
  manager().wentToBackground = true;
  // Shown on the first frame at which 2 real seconds have passed.
  int shown_after = frames_until([&] { return shows(AdFormat::interstitial) == 1; });
  // 2 s at 60 frames a second is 120 frames. The wait has to count real time, since at scale 0 a
  // game-time wait would never end.
  EXPECT_EQ(shown_after, 120);
  frames(1);
  EXPECT_FALSE(manager().wentToBackground);  // the opened handler
  EXPECT_TRUE(ads_.on_screen(AdFormat::interstitial));
  EXPECT_EQ(time_scale(), 0.0f);
  EXPECT_TRUE(active("Ads/Loading"));
  int closed_after = frames_until([&] { return time_scale() != 0.0f; });
  EXPECT_NEAR(closed_after, ads_.settings().close_after * 60, 2);
  EXPECT_FLOAT_EQ(time_scale(), 0.8f);
  EXPECT_FALSE(active("Ads/Loading"));
  EXPECT_FALSE(manager().wentToBackground);
  EXPECT_TRUE(hl::Log::contains("intersitial ad closed"));
}

TEST_F(InterstitialTest, WithoutThePanelTheAdShowsAtOnceAndTheCloseUndoesTheGamesChange) {
  start_ads({{"showLoadingAdsPanel", false}});
  manager().ShowAdmobInterstitialAd();
  EXPECT_EQ(shows(AdFormat::interstitial), 1);  // same frame
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_FALSE(active("Ads/Loading"));
  frames(5);
  engine_->set_time_scale(0.3f);  // the game changes it while the ad is up
  seconds(ads_.settings().close_after + 0.1);
  // The scale of 1 was saved at the request even though nothing was frozen, and the close writes
  // it back over the game's 0.3.
  EXPECT_EQ(time_scale(), 1.0f);
}

TEST_F(InterstitialTest, ARequestDuringTheFirstLoadFindsNoAdAndStartsNoSecondLoad) {
  ads_.settings().latency = 5;  // the first load outlasts the wait
  given_consent();
  load_manager();
  seconds(ads_.settings().init_delay + 0.02);
  ASSERT_TRUE(manager().isLoadingIntersitialAd);
  manager().ShowAdmobInterstitialAd();
  frames(119);
  EXPECT_EQ(time_scale(), 0.0f);
  frames(1);
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_FALSE(active("Ads/Loading"));
  EXPECT_EQ(shows(AdFormat::interstitial), 0);
  // The only load is the one still running. After a failed load the flag is clear, and the end of
  // a request does start another.
  EXPECT_EQ(loads(AdFormat::interstitial), 1);
}

TEST_F(InterstitialTest, AFailedLoadIsNotRetriedUntilTheNextRequestEnds) {
  ads_.settings().of(AdFormat::interstitial).fill_rate = 0;
  start_ads();
  EXPECT_TRUE(hl::Log::contains("interstitial ad failed to load an ad with error : No fill"));
  EXPECT_FALSE(manager().isLoadingIntersitialAd);
  seconds(10);
  EXPECT_EQ(loads(AdFormat::interstitial), 1);
  manager().ShowAdmobInterstitialAd();
  // 1.9 s and then 0.2 s bracket the two-second wait: no load at 1.9 s, one by 2.1 s.
  seconds(1.9);
  EXPECT_EQ(loads(AdFormat::interstitial), 1);
  seconds(0.2);
  EXPECT_EQ(loads(AdFormat::interstitial), 2);
  EXPECT_EQ(shows(AdFormat::interstitial), 0);
  EXPECT_EQ(time_scale(), 1.0f);
}

TEST_F(InterstitialTest, AFailureToOpenUnfreezesAndLoadsAgainAtOnce) {
  ads_.settings().of(AdFormat::interstitial).fail_to_open = true;
  start_ads();
  manager().ShowAdmobInterstitialAd();
  seconds(2.05);
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_FALSE(active("Ads/Loading"));
  EXPECT_TRUE(logged_before("fail To load", "intersitial ad fail to load"));
  EXPECT_FALSE(hl::Log::contains("already been shown"));
  EXPECT_FALSE(hl::Log::contains("could not be shown"));  // the error's text is not logged
  EXPECT_EQ(loads(AdFormat::interstitial), 2);
  EXPECT_TRUE(manager().isLoadingIntersitialAd);
}

TEST_F(InterstitialTest, TheMasterSwitchLeavesTheTimeScaleAlone) {
  start_ads({{"stopShowingAds", true}});
  manager().ShowAdmobInterstitialAd();
  EXPECT_EQ(time_scale(), 1.0f);
  EXPECT_FALSE(active("Ads/Loading"));
  // No sequence was started, so nothing is left waiting that could change the time scale later.
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

// A caller that waits game time after its request, as the level selection does before loading
// its level, resumes only once the time scale is back.
class WaitsAfterRequest : public hl::Script {
 public:
  // If the wait never finishes, this stays at -1 and the measured time comes out negative, which
  // fails the lower bound.
  double done_at = -1;
  void start() override { start_sequence(run()); }

 private:
  hl::Sequence run() {
    AdmobAdManager::instance->ShowAdmobInterstitialAd();
    co_await hl::wait(5.0);
    // Real time is recorded because game time would leave out the very freeze being measured.
    done_at = hl::Engine::current().unscaled_time();
  }
};
HAULAGE_REGISTER(WaitsAfterRequest, t) { (void)t; }

TEST_F(InterstitialTest, AGameTimeWaitAfterTheRequestStandsStillForTheWaitAndTheAd) {
  start_ads();
  // The script starts one frame after this point, hence the added 1/60 s.
  double requested = engine_->unscaled_time() + 1.0 / 60;
  add_scene("Caller", R"({"objects": [{"name": "C", "components": [{"type": "WaitsAfterRequest"}]}]})");
  load("Caller");
  seconds(15);
  double waited = script<WaitsAfterRequest>("C").done_at - requested;
  EXPECT_GE(waited, 2.0 + ads_.settings().close_after + 5.0);
  // The 0.1 s of slack is six frames, for waits that end on the first frame past their time.
  EXPECT_LT(waited, 2.0 + ads_.settings().close_after + 5.0 + 0.1);
}

}  // namespace
}  // namespace haulage::test
