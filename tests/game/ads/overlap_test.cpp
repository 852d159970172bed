// Overlapping full-screen requests share one saved time scale: the one in force before the
// first of them comes back after the last, whatever order their ads end in. A scene change
// during a request does not stop it.
#include <algorithm>
#include <vector>

#include "ads_fixture.h"

namespace haulage::test {
namespace {

constexpr float kGameScale = 0.75f;

class OverlapTest : public AdsTest {
 protected:
  void SetUp() override {
    ads_.settings().close_after = 0;  // ads stay up until the test closes them
    start_ads();
    engine_->set_time_scale(kGameScale);
  }
  void request(AdFormat f) {
    if (f == AdFormat::interstitial) manager().ShowAdmobInterstitialAd();
    if (f == AdFormat::rewarded) manager().ShowRewardedVideoAd();
    if (f == AdFormat::rewarded_interstitial) manager().ShowRewardedInterstitialAd();
  }
  // Requests each format half a second after the previous one, then waits until all are up.
  void request_all(const std::vector<AdFormat>& formats) {
    for (AdFormat f : formats) {
      request(f);
      seconds(0.5);
    }
    seconds(2.0);
    for (AdFormat f : formats) ASSERT_TRUE(ads_.on_screen(f)) << hl::ads::format_name(f);
    EXPECT_EQ(time_scale(), 0.0f);
  }
  // Whether an ad that holds the game is still up: the rewarded interstitial lets the game run
  // again from its impression on.
  bool holding_ad_up() const {
    return ads_.on_screen(AdFormat::interstitial) || ads_.on_screen(AdFormat::rewarded);
  }
  void close_in_order(const std::vector<AdFormat>& order) {
    std::string seen;
    for (AdFormat f : order) {
      seen += std::string(hl::ads::format_name(f)) + " ";
      ASSERT_TRUE(ads_.close_ad(f)) << seen;
      frames(2);
      if (holding_ad_up())
        EXPECT_EQ(time_scale(), 0.0f) << "after closing " << seen;
      else
        EXPECT_FLOAT_EQ(time_scale(), kGameScale) << "after closing " << seen;
    }
    EXPECT_FLOAT_EQ(time_scale(), kGameScale);
    EXPECT_FALSE(active("Ads/Loading"));
    EXPECT_EQ(manager().fullScreenRequests(), 0);
  }
};

TEST_F(OverlapTest, TwoRequestsOfDifferentFormatsInEitherOrder) {
  const std::vector<std::vector<AdFormat>> orders = {
      {AdFormat::interstitial, AdFormat::rewarded},
      {AdFormat::rewarded, AdFormat::interstitial},
  };
  for (const auto& order : orders) {
    request_all({AdFormat::interstitial, AdFormat::rewarded});
    EXPECT_TRUE(active("Ads/Loading"));
    close_in_order(order);
    seconds(1);  // the next ads load
  }
}

TEST_F(OverlapTest, ThreeRequestsOfDifferentFormatsInEveryOrder) {
  std::vector<AdFormat> order = {AdFormat::interstitial, AdFormat::rewarded, AdFormat::rewarded_interstitial};
  std::sort(order.begin(), order.end());
  int orders = 0;
  do {
    // The rewarded interstitial loads only when asked after a shown one: ask and wait.
    manager().LoadRewardedInterstitialAd();
    seconds(1);
    request_all({AdFormat::interstitial, AdFormat::rewarded, AdFormat::rewarded_interstitial});
    close_in_order(order);
    seconds(1);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 6);
}

TEST_F(OverlapTest, ARequestThatFindsNoAdWhileAnotherAdIsUpDoesNotUnfreeze) {
  request(AdFormat::interstitial);
  seconds(2.05);
  ASSERT_TRUE(ads_.on_screen(AdFormat::interstitial));
  request(AdFormat::interstitial);  // the held ad is on screen: no showable ad for this one
  seconds(2.05);
  EXPECT_EQ(time_scale(), 0.0f);
  EXPECT_EQ(ads_.ads_on_screen(), 1);
  ads_.close_ad();
  frames(2);
  EXPECT_FLOAT_EQ(time_scale(), kGameScale);
  EXPECT_FALSE(active("Ads/Loading"));
}

TEST_F(OverlapTest, AnAdReplacedWhileOnScreenStillEndsItsRequestAndIsThenDestroyed) {
  request(AdFormat::interstitial);
  seconds(2.05);
  // The second request finds no showable ad and loads a new one, replacing the one on screen.
  request(AdFormat::interstitial);
  seconds(2.05 + ads_.settings().latency);
  ASSERT_NE(manager()._interstitialAd, nullptr);
  EXPECT_TRUE(manager()._interstitialAd->can_show());
  EXPECT_EQ(ads_.live(AdFormat::interstitial), 2);  // the new one and the one still up
  ads_.close_ad();
  frames(2);
  EXPECT_FLOAT_EQ(time_scale(), kGameScale);
  EXPECT_TRUE(hl::Log::contains("intersitial ad closed"));
  // The closed handler loads again, releasing the waiting ad too; no handle is left behind.
  seconds(ads_.settings().latency + 0.05);
  EXPECT_EQ(ads_.live(AdFormat::interstitial), 1);
  EXPECT_EQ(ads_.stats().created[static_cast<int>(AdFormat::interstitial)], 3);
}

class SceneChangeTest : public AdsTest {
 protected:
  void SetUp() override {
    start_ads();
    add_scene("Next", R"({"objects": [{"name": "Here"}]})");
    engine_->set_time_scale(kGameScale);
  }
};

TEST_F(SceneChangeTest, DuringTheWaitTheSequenceGoesOnAndRestoresInTheNewScene) {
  manager().ShowAdmobInterstitialAd();
  seconds(1);
  hl::scenes::load("Next");
  frames(1);
  ASSERT_EQ(engine_->active_scene()->name, "Next");
  EXPECT_EQ(time_scale(), 0.0f);
  seconds(1.05);
  EXPECT_TRUE(ads_.on_screen(AdFormat::interstitial));
  seconds(ads_.settings().close_after + 0.05);
  EXPECT_FLOAT_EQ(time_scale(), kGameScale);
  EXPECT_FALSE(active("Ads/Loading"));
  EXPECT_EQ(engine_->active_scene()->name, "Next");
}

TEST_F(SceneChangeTest, WhileTheAdIsUpTheCloseRestoresInTheNewScene) {
  manager().ShowRewardedVideoAd();
  seconds(2.05);
  ASSERT_TRUE(ads_.on_screen(AdFormat::rewarded));
  hl::scenes::load("Next");
  frames(1);
  seconds(ads_.settings().close_after);
  EXPECT_FLOAT_EQ(time_scale(), kGameScale);
  EXPECT_TRUE(hl::Log::contains("Rewarded ad rewarded the user."));
  EXPECT_EQ(loads(AdFormat::rewarded), 2);
}

}  // namespace
}  // namespace haulage::test
