// The sandbox ad network: callbacks through the frame loop after their delays, errors with
// codes, sample ids that always fill, single-use full-screen ads that send the app to the
// background while they are up, and banners that display themselves once loaded.
#include <memory>
#include <optional>
#include <vector>

#include "hl/ad_service.h"
#include "hl/reflect.h"
#include "hl/sandbox.h"
#include "support/engine_fixture.h"

namespace {

using hl::ads::AdError;
using hl::ads::ErrorCode;
using hl::ads::InterstitialAd;
using hl::ads::RewardedAd;

// Records the pause notifications the app receives.
class PauseSpy : public hl::Script {
 public:
  // One entry per notification, in order: true when the app goes to the background, false when it
  // returns. Keeping the whole list lets a test catch a repeated notification as well as a missing
  // one.
  std::vector<bool> pauses;
  void on_application_pause(bool paused) override { pauses.push_back(paused); }
};
HAULAGE_REGISTER(PauseSpy, t) { (void)t; }

// The ad service is bound to the engine in the constructor's initialiser list, so the base fixture
// must already have made the engine in its own constructor; making it in SetUp would be too late.
// The Spy scene is loaded for every test, and the pause tests look its script up by name.
class AdSandboxTest : public hl::test::EngineTest {
 protected:
  AdSandboxTest() : ads_(*engine_) {
    add_scene("Spy", R"({"objects": [{"name": "Spy", "components": [{"type": "PauseSpy"}]}]})");
    load("Spy");
  }
  // What one load reported. A count of 0 means no answer yet, which a null ad and an empty error
  // alone could not tell from an empty answer; a count above 1 would reveal a repeated callback.
  struct Loaded {
    std::shared_ptr<InterstitialAd> ad;
    std::optional<AdError> error;
    int calls = 0;
  };
  std::shared_ptr<Loaded> load_interstitial(const std::string& id) {
    auto out = std::make_shared<Loaded>();
    // The callback holds the record by shared pointer, because it runs frames after this function
    // has returned. The record also keeps the ad alive for the test.
    ads_.load_interstitial(id, {}, [out](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> e) {
      out->ad = std::move(ad);
      out->error = std::move(e);
      ++out->calls;
    });
    return out;
  }
  hl::ads::SandboxAdService ads_;
};

TEST_F(AdSandboxTest, InitialisationAndLoadsReportAfterTheirDelaysNeverAtOnce) {
  // Even with no delay at all the callback must wait for the next frame and not run inside
  // initialize().
  ads_.settings().init_delay = 0;
  bool done = false;
  ads_.initialize([&](const hl::ads::InitializationStatus&) { done = true; });
  EXPECT_FALSE(done);
  frames(1);
  EXPECT_TRUE(done);
  auto l = load_interstitial("some-unit");
  EXPECT_EQ(l->calls, 0);
  // The load is due at 0.5 × 60 = 30 frames, so 29 must not be enough and the single frame after
  // them must be.
  frames(29);  // 0.5 s at 60 frames a second
  EXPECT_EQ(l->calls, 0);
  frames(1);
  EXPECT_EQ(l->calls, 1);
  ASSERT_TRUE(l->ad);
  EXPECT_FALSE(l->error);
  EXPECT_TRUE(l->ad->can_show());
  // Real time: a frozen game does not slow the network.
  engine_->set_time_scale(0);
  auto frozen = load_interstitial("some-unit");
  frames(30);
  EXPECT_EQ(frozen->calls, 1);
}

TEST_F(AdSandboxTest, ErrorsCarryTheirCodes) {
  struct Case {
    const char* why;
    std::string id;
    bool online;
    double fill;
    // An empty value means that no error is forced here, and for the next field that the load is
    // expected to fill.
    std::optional<ErrorCode> forced;
    std::optional<ErrorCode> expected;
  };
  const Case cases[] = {
      {"fills", "unit", true, 1, {}, {}},
      {"no fill", "unit", true, 0, {}, ErrorCode::no_fill},
      {"a sample id fills whatever the fill rate", hl::ads::kSampleInterstitialId, true, 0, {}, {}},
      {"offline: network error, samples too",
       hl::ads::kSampleInterstitialId,
       false,
       1,
       {},
       ErrorCode::network_error},
      {"an empty id is an invalid request", "", true, 1, {}, ErrorCode::invalid_request},
      {"a forced internal error", "unit", true, 1, ErrorCode::internal_error, ErrorCode::internal_error},
  };
  for (const auto& c : cases) {
    // All cases share one service and app, so each sets all three knobs again; otherwise the
    // offline case would leak into the ones after it.
    app_.online = c.online;
    ads_.settings().of(hl::ads::AdFormat::interstitial).fill_rate = c.fill;
    ads_.settings().of(hl::ads::AdFormat::interstitial).forced_error = c.forced;
    auto l = load_interstitial(c.id);
    // Longer than the half second a load takes, so the answer is in by the next line.
    seconds(0.6);
    ASSERT_EQ(l->calls, 1) << c.why;
    EXPECT_EQ(l->error.has_value(), c.expected.has_value()) << c.why;
    // Exactly one of ad and error is set: the ad is null just when an error is expected.
    EXPECT_EQ(l->ad == nullptr, c.expected.has_value()) << c.why;
    // The expectations above do not stop the test, so both optionals are checked before they are
    // read.
    if (l->error && c.expected) {
      EXPECT_EQ(l->error->code, *c.expected) << c.why;
      EXPECT_NE(l->error->to_string().find("(code " + std::to_string(static_cast<int>(*c.expected)) + ")"),
                std::string::npos);
    }
  }
}

TEST_F(AdSandboxTest, AFillRateIsSpreadEvenly) {
  ads_.settings().of(hl::ads::AdFormat::interstitial).fill_rate = 0.5;
  std::vector<std::shared_ptr<Loaded>> loads;
  // Six loads at a rate of 0.5 must fill exactly 6 × 0.5 = 3. Independent random draws would only
  // average that, and the exact count below would fail now and then.
  for (int i = 0; i < 6; ++i) loads.push_back(load_interstitial("unit"));
  seconds(0.6);
  int filled = 0;
  for (const auto& l : loads) filled += l->ad ? 1 : 0;
  EXPECT_EQ(filled, 3);
}

TEST_F(AdSandboxTest, AFullScreenAdIsSingleUseAndSendsTheAppToTheBackgroundWhileUp) {
  auto l = load_interstitial("unit");
  seconds(0.6);
  auto ad = l->ad;
  ASSERT_TRUE(ad);
  std::vector<std::string> events;
  ad->on_opened = [&] { events.push_back("opened"); };
  ad->on_impression_recorded = [&] { events.push_back("impression"); };
  ad->on_paid = [&](const hl::ads::AdValue& v) {
    // The expected text "paid 1500 USD" has no decimals, so the value must be an integer:
    // std::to_string would print a double as 1500.000000.
    events.push_back("paid " + std::to_string(v.value) + " " + v.currency_code);
  };
  ad->on_closed = [&] { events.push_back("closed"); };
  ad->on_failed_to_open = [&](const AdError&) { events.push_back("failed"); };
  // Showing takes effect in two steps: the ad is used up and on screen at once, while its events
  // and the app's pause arrive with the next frame.
  ad->show();
  EXPECT_FALSE(ad->can_show());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ads_.on_screen(hl::ads::AdFormat::interstitial));
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1500 USD"}));
  auto& spy = script<PauseSpy>("Spy");
  EXPECT_EQ(spy.pauses, std::vector<bool>{true});
  seconds(ads_.settings().close_after);
  EXPECT_EQ(events.back(), "closed");
  frames(1);
  EXPECT_EQ(spy.pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ads_.on_screen(hl::ads::AdFormat::interstitial));
  ad->show();  // used: fails to open
  frames(1);
  EXPECT_EQ(events.back(), "failed");
  // Still only the one pause and one resume: a show that fails must not send the app to the
  // background again.
  EXPECT_EQ(spy.pauses.size(), 2u);
}

TEST_F(AdSandboxTest, StackedAdsSendTheAppToTheBackgroundOnceAndBringItBackAfterTheLast) {
  // With zero the ads stay up until close_ad(), so the test decides when each one goes.
  ads_.settings().close_after = 0;
  auto first = load_interstitial("unit");
  auto second = load_interstitial("unit");
  seconds(0.6);
  ASSERT_TRUE(first->ad && second->ad);
  auto& spy = script<PauseSpy>("Spy");
  first->ad->show();
  // The first ad's pause is delivered before the second ad opens, so a second pause would show up
  // as an extra entry.
  frames(1);
  second->ad->show();
  frames(2);
  EXPECT_EQ(spy.pauses, std::vector<bool>{true});
  EXPECT_EQ(ads_.ads_on_screen(), 2);
  ASSERT_TRUE(ads_.close_ad());
  frames(3);
  EXPECT_EQ(spy.pauses, std::vector<bool>{true}) << "the other ad still covers the app";
  ASSERT_TRUE(ads_.close_ad());
  frames(2);
  EXPECT_EQ(spy.pauses, (std::vector<bool>{true, false}));
}

TEST_F(AdSandboxTest, CloseAfterZeroWaitsForTheViewerAndAnEarlyCloseGivesNoReward) {
  ads_.settings().close_after = 0;
  // Stands for a viewer who leaves before earning the reward.
  ads_.settings().reward = false;
  std::shared_ptr<RewardedAd> ad;
  ads_.load_rewarded("unit", {}, [&](std::shared_ptr<RewardedAd> a, std::optional<AdError>) { ad = a; });
  seconds(0.6);
  ASSERT_TRUE(ad);
  int rewards = 0;
  bool closed = false;
  ad->on_closed = [&] { closed = true; };
  ad->show([&](const hl::ads::Reward&) { ++rewards; });
  seconds(60);
  EXPECT_TRUE(ads_.on_screen(hl::ads::AdFormat::rewarded));
  EXPECT_TRUE(ads_.close_ad());
  EXPECT_FALSE(ads_.on_screen(hl::ads::AdFormat::rewarded));
  EXPECT_FALSE(closed);  // its events follow in the next frame
  frames(1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(rewards, 0);
  // Nothing is left on screen, so there is nothing to close and the call returns false.
  EXPECT_FALSE(ads_.close_ad());
}

TEST_F(AdSandboxTest, ADestroyedAdReportsNothingMore) {
  auto l = load_interstitial("unit");
  seconds(0.6);
  bool any = false;
  l->ad->on_opened = [&] { any = true; };
  l->ad->on_closed = [&] { any = true; };
  l->ad->show();
  // Destroyed before any frame has run, so even the opened event is still pending and must be
  // dropped.
  l->ad->destroy();
  seconds(5);
  EXPECT_FALSE(any);
  // The record still holds the ad object here, so the live count follows destroy() and not the
  // last pointer.
  EXPECT_EQ(ads_.live(hl::ads::AdFormat::interstitial), 0);
  EXPECT_FALSE(ads_.on_screen(hl::ads::AdFormat::interstitial));  // the viewer closed it meanwhile
}

TEST_F(AdSandboxTest, ABannerDisplaysItselfOnceLoadedAndRecordsItsImpressionOnScreen) {
  auto b = ads_.create_banner("unit", hl::ads::AdSize::banner(), hl::ads::AdPosition::TopRight);
  EXPECT_FALSE(hl::ads::SandboxAdService::visible(*b));
  b->hide();  // hidden before it loaded: a banner still displays itself once loaded
  int impressions = 0;
  b->on_impression_recorded = [&] { ++impressions; };
  b->load_ad({});
  seconds(0.6);
  EXPECT_TRUE(hl::ads::SandboxAdService::visible(*b));
  EXPECT_EQ(impressions, 1);
  b->hide();
  // Hiding and showing again brings the same loaded ad back, so the count must stay at 1.
  b->show();
  frames(2);
  EXPECT_EQ(impressions, 1);  // one per loaded ad
  // A banner without a size cannot load.
  auto none = ads_.create_banner("unit", {}, hl::ads::AdPosition::Top);
  std::optional<AdError> error;
  none->on_load_failed = [&](const AdError& e) { error = e; };
  none->load_ad({});
  seconds(0.6);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ErrorCode::invalid_request);
  b->destroy();
  EXPECT_FALSE(hl::ads::SandboxAdService::visible(*b));
  // The banner whose load failed still counts as live until it is destroyed; only the first one is
  // gone.
  EXPECT_EQ(ads_.live(hl::ads::AdFormat::banner), 1);
}

TEST_F(AdSandboxTest, TheAdaptiveSizeTakesTheScreenWidth) {
  // The full_width constant stands in for the configured screen width, while an explicit width
  // such as 320 is kept as given.
  auto s = ads_.current_orientation_anchored_adaptive_size(hl::ads::AdSize::full_width);
  EXPECT_EQ(s.width, ads_.settings().screen_width);
  EXPECT_TRUE(s.adaptive);
  EXPECT_GE(s.height, 50);
  EXPECT_EQ(ads_.current_orientation_anchored_adaptive_size(320).width, 320);
}

}  // namespace
