// An engine with the sandbox ad network and consent service installed, and a scene holding the
// ad manager (three slots: top-left banner, top-right banner, bottom-left rectangle, its four
// panels) and, when asked, the consent gate. Fields of the manager are given as JSON overrides.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ads/AdmobAdManager.h"
#include "ads/GoogleMobileAdsConsentController.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/reflect.h"
#include "hl/sandbox.h"
#include "support/engine_fixture.h"

namespace haulage::test {

using hl::ads::AdFormat;
using nlohmann::json;

class AdsTest : public hl::test::EngineTest {
 protected:
  AdsTest() : ads_(*engine_), consent_(*engine_, *store_) {
    hl::ads::install(&ads_);
    hl::consent::install(&consent_);
    add_scene("Empty", R"({"objects": []})");
  }

  // Consent given in an earlier run: ads may be requested from the manager's creation on.
  void given_consent() {
    store_->set_int(hl::consent::SandboxConsentService::kStatusKey,
                    static_cast<int>(hl::consent::ConsentStatus::obtained));
    store_->set_int(hl::consent::SandboxConsentService::kAnswerKey,
                    static_cast<int>(hl::consent::Answer::accept));
  }

  static json slots() {
    return json::array(
        {{{"BannerId", "banner-top-left"}, {"BannerPosition", "TopLeft"}, {"adSize", "Banner"}},
         {{"BannerId", "banner-top-right"}, {"BannerPosition", "TopRight"}, {"adSize", "Banner"}},
         {{"BannerId", "banner-bottom-left"},
          {"BannerPosition", "BottomLeft"},
          {"adSize", "MediumRectangle"}}});
  }

  // Our own ids by default, so that the fill settings apply; every format wanted.
  static json defaults() {
    return {{"blackScreen", "Ads/Black"},
            {"loadingAdPanel", "Ads/Loading"},
            {"rewardGarentedPanel", "Ads/Reward"},
            {"failToLoadAdPanel", "Ads/Fail"},
            {"ShowTestAds", false},
            {"showLoadingAdsPanel", true},
            {"banner", slots()},
            {"interstitialAdID", "interstitial-unit"},
            {"RewardeInterstitialAdID", "rewarded-interstitial-unit"},
            {"wantToShowRewardedInterstitialAd", true},
            {"rewardedVideoID", "rewarded-unit"},
            {"wantToShowVideoAd", true},
            {"appOpenAdID", "app-open-unit"},
            {"showAppOpenAd", true}};
  }

  // Writes and loads the manager's scene; `name` must differ for different overrides.
  void load_manager(const json& overrides = json::object(), bool with_gate = false,
                    const std::string& name = "Ads") {
    json fields = defaults();
    if (overrides.is_object()) fields.update(overrides);
    fields["type"] = "AdmobAdManager";
    json objects = json::array();
    objects.push_back({{"name", "Ads"},
                       {"components", json::array({fields})},
                       {"children", json::array({json{{"name", "Black"}, {"active", false}},
                                                 json{{"name", "Loading"}, {"active", false}},
                                                 json{{"name", "Reward"}, {"active", false}},
                                                 json{{"name", "Fail"}, {"active", false}}})}});
    if (with_gate)
      objects.push_back(
          {{"name", "Gate"}, {"components", json::array({{{"type", "GoogleMobileAdsConsentController"}}})}});
    add_scene(name, json{{"objects", objects}}.dump());
    load(name);
  }

  // Loads the manager with consent given and runs until the service has initialised and
  // every first load has reported back.
  void start_ads(const json& overrides = json::object(), const std::string& name = "Ads") {
    given_consent();
    load_manager(overrides, false, name);
    seconds(ads_.settings().init_delay + ads_.settings().latency + 0.05);
  }

  AdmobAdManager& manager() { return *AdmobAdManager::instance; }
  bool active(const std::string& path) { return find(path).active_self(); }
  bool banner_visible(int slot) {
    auto& views = manager()._bannerView;
    if (slot < 0 || static_cast<std::size_t>(slot) >= views.size() || !views[slot]) return false;
    return hl::ads::SandboxAdService::visible(*views[slot]);
  }
  int loads(AdFormat f) const { return ads_.stats().loads[static_cast<std::size_t>(f)]; }
  int shows(AdFormat f) const { return ads_.stats().shows[static_cast<std::size_t>(f)]; }
  float time_scale() const { return engine_->time_scale(); }
  // How many log lines contain `text`.
  static int log_count(const std::string& text) {
    int n = 0;
    for (const auto& l : hl::Log::lines())
      if (l.text.find(text) != std::string::npos) ++n;
    return n;
  }
  // Whether the first line containing `a` comes before the first containing `b` (both present).
  static bool logged_before(const std::string& a, const std::string& b) {
    int ia = -1, ib = -1, i = 0;
    for (const auto& l : hl::Log::lines()) {
      if (ia < 0 && l.text.find(a) != std::string::npos) ia = i;
      if (ib < 0 && l.text.find(b) != std::string::npos) ib = i;
      ++i;
    }
    return ia >= 0 && ib >= 0 && ia < ib;
  }
  // Frames until `pred` holds, at most `limit`; -1 when it never did.
  template <class P>
  int frames_until(P pred, int limit = 60 * 120) {
    for (int i = 1; i <= limit; ++i) {
      engine_->step();
      if (pred()) return i;
    }
    return -1;
  }

  hl::ads::SandboxAdService ads_;
  hl::consent::SandboxConsentService consent_;
};

}  // namespace haulage::test
