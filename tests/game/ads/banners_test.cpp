// Banner slots: creation, the show/hide rules, always-showing slots, load failures online and
// offline, sizes, and the test-ad rule.
#include <algorithm>
#include <vector>

#include "ads_fixture.h"

namespace haulage::test {
namespace {

class BannerTest : public AdsTest {};

TEST_F(BannerTest, SlotsAreCreatedInOrderWithTheirCountingLines) {
  start_ads();
  for (const char* line : {"0 + 3", "Creating Banner With Index0", "1 + 3", "Creating Banner With Index1",
                           "2 + 3", "Creating Banner With Index2"})
    EXPECT_EQ(log_count(line), 1) << line;
  EXPECT_TRUE(logged_before("Creating Banner With Index0", "Creating Banner With Index1"));
  EXPECT_TRUE(logged_before("Creating Banner With Index1", "2 + 3"));
  ASSERT_EQ(manager()._bannerView.size(), 3u);
  EXPECT_EQ(manager()._bannerView[0]->position(), hl::ads::AdPosition::TopLeft);
  EXPECT_EQ(manager()._bannerView[1]->position(), hl::ads::AdPosition::TopRight);
  EXPECT_EQ(manager()._bannerView[2]->position(), hl::ads::AdPosition::BottomLeft);
  EXPECT_EQ(manager()._bannerView[2]->size(), hl::ads::AdSize::medium_rectangle());
}

TEST_F(BannerTest, TwoRecordsMakeTwoSlotsAndSlotTwoRequestsAreIgnored) {
  json two = slots();
  two.erase(2);
  start_ads({{"banner", two}});
  EXPECT_EQ(log_count("0 + 2"), 1);
  EXPECT_EQ(log_count("1 + 2"), 1);
  EXPECT_EQ(log_count("Creating Banner With Index2"), 0);
  ASSERT_EQ(manager()._bannerView.size(), 2u);
  manager().showBannerAd(2);
  manager().hideBanner(2);
  EXPECT_EQ(log_count("Banner Showing: 2"), 0);
  EXPECT_EQ(log_count("Banner Hidden: 2"), 0);
  EXPECT_EQ(manager()._bannerView.size(), 2u);
}

TEST_F(BannerTest, ALoadedBannerStaysHiddenUntilShownAndHidesOnRequest) {
  start_ads();
  // The network displays a banner once loaded; the slot is not meant to be visible yet.
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_TRUE(manager().banner[slot].bannerLoaded) << slot;
    EXPECT_FALSE(banner_visible(slot)) << slot;
  }
  manager().showBannerAd(0);
  EXPECT_TRUE(banner_visible(0));
  EXPECT_TRUE(manager().banner[0].isAlreadyShowing);
  EXPECT_EQ(log_count("Banner Showing: 0"), 1);
  manager().showBannerAd(0);  // already showing: nothing
  EXPECT_EQ(log_count("Banner Showing: 0"), 1);
  frames(2);
  EXPECT_TRUE(hl::Log::contains("banner recorded impression"));
  EXPECT_TRUE(hl::Log::contains("admob Banner 0 paid 1500."));
  EXPECT_FALSE(hl::Log::contains("admob Banner 1 paid"));  // never on screen
  manager().hideBanner(0);
  EXPECT_FALSE(banner_visible(0));
  EXPECT_FALSE(manager().banner[0].isAlreadyShowing);
  manager().hideBanner(0);  // a hide is carried out whether or not the banner was visible
  manager().hideBanner(2);  // never shown: accepted, nothing becomes visible
  EXPECT_EQ(log_count("Banner Hidden: 0"), 2);
  EXPECT_EQ(log_count("Banner Hidden: 2"), 1);
  EXPECT_FALSE(banner_visible(2));
  // A shown banner stays across scene loads.
  manager().showBannerAd(1);
  load("Empty");
  frames(3);
  EXPECT_TRUE(banner_visible(1));
}

TEST_F(BannerTest, AShowBeforeTheBannerHasLoadedOnlyStartsALoad) {
  given_consent();
  load_manager();
  seconds(ads_.settings().init_delay + 0.05);  // slots created, first loads under way
  ASSERT_EQ(manager()._bannerView.size(), 3u);
  int before = loads(AdFormat::banner);
  manager().showBannerAd(0);
  EXPECT_EQ(loads(AdFormat::banner), before + 1);
  EXPECT_EQ(log_count("Banner Showing: 0"), 0);
  seconds(ads_.settings().latency + 0.05);
  EXPECT_TRUE(manager().banner[0].bannerLoaded);
  EXPECT_FALSE(banner_visible(0));  // the load does not make it appear
  manager().showBannerAd(0);
  EXPECT_TRUE(banner_visible(0));
}

TEST_F(BannerTest, AnAlwaysShowingSlotIsVisibleOnceLoadedAndAHideStillHidesIt) {
  json s = slots();
  s[1]["isAlwaysShowingAd"] = true;
  start_ads({{"banner", s}});
  EXPECT_TRUE(banner_visible(1));
  EXPECT_TRUE(manager().banner[1].isAlreadyShowing);
  EXPECT_FALSE(banner_visible(0));
  manager().hideBanner(1);
  EXPECT_FALSE(banner_visible(1));
}

TEST_F(BannerTest, RequestsBeforeTheSlotsExistDoNothing) {
  load_manager();  // no consent yet: the ad service never starts
  frames(60);
  manager().showBannerAd(0);
  manager().hideBanner(1);
  manager().showBannerAd(-1);
  EXPECT_EQ(ads_.stats().created[0], 0);
  EXPECT_EQ(ads_.stats().initialize_calls, 0);
  EXPECT_EQ(log_count("Banner"), 0);
  EXPECT_EQ(hl::Log::error_count(), 0u);
}

TEST_F(BannerTest, OnlineFailuresRetryAtOnceWithOneErrorLineEach) {
  ads_.settings().of(AdFormat::banner).fill_rate = 0.0;
  start_ads();
  // Three slots each failed their first load and loaded again at once.
  EXPECT_EQ(log_count("fail to load banner: 0"), 1);
  EXPECT_EQ(log_count("fail to load banner: 2"), 1);
  seconds(ads_.settings().latency * 3);
  EXPECT_EQ(log_count("fail to load banner: 0"), 4);
  EXPECT_EQ(loads(AdFormat::banner), 3 * 5);  // the first loads and four retries each
  for (const auto& l : hl::Log::lines())
    if (l.text.find("fail to load banner: ") != std::string::npos) {
      EXPECT_EQ(l.level, hl::LogLevel::error);
      EXPECT_NE(l.text.find("No fill: No ad to show. (code 3)"), std::string::npos) << l.text;
    }
  EXPECT_FALSE(manager().banner[0].bannerLoaded);
}

TEST_F(BannerTest, OfflineFailuresAreSilentUntilTheNextShowRequest) {
  given_consent();
  load_manager();
  seconds(ads_.settings().init_delay + 0.05);
  app_.online = false;  // the first loads report back offline
  seconds(ads_.settings().latency * 4);
  EXPECT_EQ(loads(AdFormat::banner), 3);
  EXPECT_EQ(log_count("fail to load banner"), 0);
  EXPECT_FALSE(manager().banner[0].bannerLoaded);
  app_.online = true;
  manager().showBannerAd(0);  // finds the banner not loaded and loads again
  EXPECT_EQ(loads(AdFormat::banner), 4);
  seconds(ads_.settings().latency + 0.05);
  EXPECT_TRUE(manager().banner[0].bannerLoaded);
  EXPECT_FALSE(banner_visible(0));
}

TEST_F(BannerTest, SizesFollowTheSlotsChoice) {
  struct Case {
    int value;
    hl::ads::AdSize size;
  };
  const Case cases[] = {
      {0, {320, 50, false}},   // Banner
      {1, {300, 250, false}},  // MediumRectangle
      {2, {468, 60, false}},   // IABBanner
      {3, {728, 90, false}},   // Leaderboard
      {4, ads_.current_orientation_anchored_adaptive_size(hl::ads::AdSize::full_width)},
  };
  for (const auto& c : cases) {
    bannerView slot;
    slot.adSize = static_cast<BannerAdSize>(c.value);
    EXPECT_EQ(slot._AdSize(), c.size) << c.value;
    EXPECT_EQ(slot._adsize, c.size) << c.value;
  }
  EXPECT_EQ(cases[4].size.width, ads_.settings().screen_width);
  EXPECT_TRUE(cases[4].size.adaptive);
  // The standard banner writes its size to the log.
  EXPECT_TRUE(hl::Log::contains("320x50"));
  // A value outside the enumeration keeps the size computed before, none before the first.
  bannerView slot;
  slot.adSize = static_cast<BannerAdSize>(9);
  EXPECT_TRUE(slot._AdSize().empty());
  slot.adSize = BannerAdSize::Leaderboard;
  slot._AdSize();
  slot.adSize = static_cast<BannerAdSize>(-1);
  EXPECT_EQ(slot._AdSize(), hl::ads::AdSize::leaderboard());
}

TEST_F(BannerTest, AnEmptyBannerIdAloneTakesTheSampleId) {
  json s = slots();
  s[1]["BannerId"] = "";
  start_ads({{"banner", s}});
  EXPECT_EQ(manager().banner[0].BannerId, "banner-top-left");
  EXPECT_EQ(manager().banner[1].BannerId, hl::ads::kSampleBannerId);
  EXPECT_EQ(manager().banner[2].BannerId, "banner-bottom-left");
}

}  // namespace
}  // namespace haulage::test

namespace haulage::test {
namespace {

class TestAdsRuleTest : public AdsTest {};

TEST_F(TestAdsRuleTest, TestModeLoadsEveryFormatsSampleIdAndKeepsItForTheRestOfTheRun) {
  ads_.settings().close_after = 0.1;
  for (auto& f : ads_.settings().formats) f.fill_rate = 0;  // only the sample ids fill
  start_ads({{"ShowTestAds", true}});
  const std::vector<std::string>& ids = ads_.stats().requested_ids;
  auto requested = [&](const char* id) { return std::count(ids.begin(), ids.end(), id); };
  EXPECT_EQ(requested(hl::ads::kSampleBannerId), 3);
  EXPECT_EQ(requested(hl::ads::kSampleInterstitialId), 1);
  EXPECT_EQ(requested(hl::ads::kSampleAppOpenId), 1);
  EXPECT_EQ(requested(hl::ads::kSampleRewardedInterstitialId), 1);
  EXPECT_EQ(requested(hl::ads::kSampleRewardedId), 1);
  EXPECT_EQ(ids.size(), 7u);
  EXPECT_EQ(manager().interstitialAdID, hl::ads::kSampleInterstitialId);
  EXPECT_EQ(manager().banner[2].BannerId, hl::ads::kSampleBannerId);
  EXPECT_FALSE(hl::Log::contains("failed to load"));
  // Switching test mode off later changes nothing: the configured ids are gone.
  manager().ShowTestAds = false;
  manager().ShowAdmobInterstitialAd();
  seconds(2.5);
  EXPECT_EQ(ids.back(), hl::ads::kSampleInterstitialId);
}

TEST_F(TestAdsRuleTest, FormatsOtherThanBannersTestTheirIdAtEveryLoad) {
  ads_.settings().close_after = 0.1;
  start_ads();
  EXPECT_EQ(ads_.stats().requested_ids.back(), "rewarded-unit");
  manager().interstitialAdID = "";
  manager().ShowAdmobInterstitialAd();  // the close loads again, with the sample id
  seconds(2.5);
  EXPECT_EQ(ads_.stats().requested_ids.back(), hl::ads::kSampleInterstitialId);
}

}  // namespace
}  // namespace haulage::test
