// The consent gate and the consent service: the order of start-up on a first and a later run,
// declines, failures, and consent kept across runs apart from the game's progress keys.
#include <filesystem>

#include "ads_fixture.h"
#include "hl/desktop.h"
#include "hl/progress_store.h"
#include "hl/sandbox.h"
#include "state/progress_keys.h"

namespace haulage::test {
namespace {

using hl::consent::Answer;
using hl::consent::ConsentStatus;

// Covers start-up from the gate's first frame to the first ad loads, with the sandbox's counters
// and the log as evidence. Settings and stored consent must be in place before load_manager,
// because the manager tests for consent as it is created.
class ConsentTest : public AdsTest {
 protected:
  // A count instead of a flag, so a second start of the service would show up as 2.
  int initialized() const { return ads_.stats().initialize_calls; }
  // Sums the loads of every format, so 0 proves that no format has sent a request.
  int all_loads() const {
    int n = 0;
    for (int l : ads_.stats().loads) n += l;
    return n;
  }
};

TEST_F(ConsentTest, FirstRunStartsTheAdServiceOnlyAfterTheFormIsAnswered) {
  // With 0 the form gets no automatic answer and stays up until the test calls answer().
  consent_.settings().answer_after = 0;  // the player takes their time
  load_manager({}, true);
  EXPECT_EQ(initialized(), 0);  // at creation: no consent yet
  frames(1);
  EXPECT_EQ(consent_.updates(), 1);
  EXPECT_FALSE(consent_.last_parameters().tag_for_under_age_of_consent);
  seconds(30);
  EXPECT_TRUE(consent_.form_on_screen());
  EXPECT_EQ(initialized(), 0);
  EXPECT_EQ(all_loads(), 0);
  // Despite its wording, this line is logged when the form step reports back, not when the form
  // appears.
  EXPECT_FALSE(hl::Log::contains("Consent form Required"));
  consent_.answer(Answer::accept);
  // The answer reaches the gate through a callback that runs in a later frame, so one step is
  // needed before the checks.
  frames(1);
  EXPECT_TRUE(hl::Log::contains("Consent form Required"));
  EXPECT_EQ(initialized(), 1);
  seconds(ads_.settings().init_delay + 0.02);
  // logged_before fails when either line is missing, so these checks also prove that each step
  // ran.
  EXPECT_TRUE(logged_before("Consent form Required", "startInit"));
  // Banner slots, then the formats in their order.
  EXPECT_TRUE(logged_before("Creating Banner With Index2", "loading intersitial ad"));
  EXPECT_TRUE(logged_before("loading intersitial ad", "Loading the rewarded interstitial ad."));
  EXPECT_TRUE(logged_before("Loading the rewarded interstitial ad.", "Loading the rewarded ad."));
  EXPECT_EQ(loads(AdFormat::app_open), 1);
  EXPECT_EQ(consent_.status(), ConsentStatus::obtained);
}

TEST_F(ConsentTest, ADeclineNeverLetsAnAdRequestThrough) {
  consent_.settings().answer = Answer::decline;
  load_manager({}, true);
  seconds(10);
  EXPECT_EQ(consent_.forms_shown(), 1);
  // The form step reports back after a decline too; what holds the ads back is can_request_ads().
  EXPECT_TRUE(hl::Log::contains("Consent form Required"));
  EXPECT_FALSE(consent_.can_request_ads());
  // Direct calls, InitAds included, must be stopped by the missing consent as well, not just the
  // gate's own call.
  manager().ShowAdmobInterstitialAd();
  manager().showBannerAd(0);
  manager().InitAds();
  seconds(5);
  EXPECT_EQ(initialized(), 0);
  EXPECT_EQ(all_loads(), 0);
  EXPECT_EQ(ads_.stats().created[0], 0);
}

TEST_F(ConsentTest, LaterRunStartsAtCreationAndTheGatesCallHasNoEffect) {
  given_consent();
  load_manager({}, true);
  EXPECT_EQ(initialized(), 1);  // before the consent update has even been asked for
  // No frame has run yet, and the gate sends its update in the first one.
  EXPECT_EQ(consent_.updates(), 0);
  seconds(5);
  EXPECT_EQ(consent_.forms_shown(), 0);
  EXPECT_TRUE(hl::Log::contains("Consent form Required"));
  // The reverse of the first run's order, since the manager did not wait for the gate.
  EXPECT_TRUE(logged_before("startInit", "Consent form Required"));
  EXPECT_EQ(initialized(), 1);
  EXPECT_EQ(log_count("startInit"), 1);
}

TEST_F(ConsentTest, NoFormOutsideARegulatedRegionAndAdsStartRightAfterTheUpdate) {
  consent_.settings().regulated_region = false;
  load_manager({}, true);
  frames(1);
  // The extra 0.05 s is three frames at 60 a second, room for the callbacks that follow the
  // update.
  seconds(consent_.settings().latency + 0.05);
  EXPECT_EQ(consent_.forms_shown(), 0);
  EXPECT_TRUE(hl::Log::contains("Consent form Required"));
  EXPECT_EQ(initialized(), 1);
  EXPECT_EQ(consent_.status(), ConsentStatus::not_required);
}

TEST_F(ConsentTest, FirstRunOfflineLogsTheUpdateErrorAndMakesNoAdRequestThatLaunch) {
  app_.online = false;
  load_manager({}, true);
  // The update has to fail while still offline, so this wait comes before the network returns.
  seconds(2);
  app_.online = true;  // the network comes back: still nothing in this launch
  seconds(10);
  EXPECT_FALSE(hl::Log::contains("Consent form Required"));
  EXPECT_EQ(consent_.forms_shown(), 0);
  // One line after 12 seconds shows that the failed update is not repeated.
  EXPECT_EQ(log_count("offline"), 1);
  EXPECT_EQ(hl::Log::error_count(), 1u);
  EXPECT_EQ(initialized(), 0);
  manager().ShowAdmobInterstitialAd();
  seconds(3);
  EXPECT_EQ(all_loads(), 0);
  EXPECT_EQ(time_scale(), 1.0f);  // the request ran its sequence and found no ad
}

TEST_F(ConsentTest, AFormErrorIsLoggedAfterTheFormLineAndStartsNothing) {
  consent_.settings().form_error = true;
  load_manager({}, true);
  seconds(3);
  EXPECT_TRUE(logged_before("Consent form Required", "consent form could not be loaded"));
  // The error being the last line shows that nothing was logged after it, such as a start of the
  // ads.
  EXPECT_EQ(hl::Log::lines().back().level, hl::LogLevel::error);
  EXPECT_EQ(initialized(), 0);
}

TEST_F(ConsentTest, TheGateWithoutAnAdManagerEndsQuietly) {
  add_scene(
      "GateOnly",
      R"({"objects": [{"name": "Gate", "components": [{"type": "GoogleMobileAdsConsentController"}]}]})");
  load("GateOnly");
  // Long enough for the default settings to answer the form, so the gate gets as far as looking
  // for a manager.
  seconds(3);
  EXPECT_TRUE(hl::Log::contains("Consent form Required"));
  EXPECT_EQ(hl::Log::error_count(), 0u);
  EXPECT_EQ(initialized(), 0);
}

TEST_F(ConsentTest, TheAnswerStillStartsAdsWhenTheGatesSceneWasLeftMeanwhile) {
  // The manager survives; the gate goes with its scene before the player answers.
  consent_.settings().answer_after = 0;
  load_manager({}, true);
  seconds(2);
  // Without an open form the later answer would prove nothing, so the test stops here.
  ASSERT_TRUE(consent_.form_on_screen());
  load("Empty");
  frames(2);
  consent_.answer(Answer::accept);
  frames(2);
  EXPECT_EQ(initialized(), 1);
}

TEST_F(ConsentTest, ConsentIsKeptAcrossRunsInTheStoreApartFromProgressKeys) {
  auto file = dir_ / "progress.db";
  {
    // The block ends before the file is reopened: `first` is destroyed before the store it refers
    // to, and the second run can only know what was written to the file.
    auto opened = hl::open_durable_store(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    hl::consent::SandboxConsentService first(*engine_, *opened.value());
    EXPECT_FALSE(first.can_request_ads());
    first.update({}, nullptr);
    seconds(1);
    first.load_and_show_form_if_required(nullptr);
    seconds(3);
    EXPECT_TRUE(first.can_request_ads());
    // Nothing under a game key.
    for (std::string_view key : {keys::TotalCash, keys::PP, keys::Once, keys::MyControl})
      EXPECT_FALSE(opened.value()->has_key(key)) << key;
  }
  auto reopened = hl::open_durable_store(file);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  hl::consent::SandboxConsentService later(*engine_, *reopened.value());
  EXPECT_TRUE(later.can_request_ads());  // at creation, before any update of this run
  EXPECT_EQ(later.status(), ConsentStatus::obtained);
  later.update({}, nullptr);
  // Stored consent makes this call finish without a form, even after a fresh update.
  later.load_and_show_form_if_required(nullptr);
  seconds(3);
  EXPECT_EQ(later.forms_shown(), 0);
}

TEST_F(ConsentTest, CallbacksNeverRunInsideTheCallThatCausedThem) {
  bool updated = false;
  // Zero latency is the tightest case: even then the callback waits for the next frame.
  consent_.settings().latency = 0;
  consent_.update({}, [&](std::optional<hl::consent::FormError>) { updated = true; });
  EXPECT_FALSE(updated);
  frames(1);
  EXPECT_TRUE(updated);
  bool done = false;
  consent_.settings().regulated_region = false;
  // This update makes the form unnecessary, so the call below has nothing to wait for and must
  // still defer its callback.
  consent_.update({}, nullptr);
  frames(1);
  // `done` turns true only if the callback ran and carried no error.
  consent_.load_and_show_form_if_required([&](std::optional<hl::consent::FormError> e) { done = !e; });
  EXPECT_FALSE(done);
  frames(1);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace haulage::test
