// The sandbox services: an in-process, deterministic ad network and consent service that stand
// in for the real ones, with every behaviour a setting so that tests and scenarios can steer
// them. Every callback is delivered by the engine's frame loop, never from inside the call that
// caused it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/tick_connection.h"

namespace hl {
class Engine;
class ProgressStore;
}  // namespace hl

namespace hl::ads {

// ---- The sandbox ad network -----------------------------------------------------------------

struct SandboxFormatSettings {
  double fill_rate = 1.0;                 // share of loads of other ids that fill, 0 to 1, spread evenly
  bool fail_to_open = false;              // showing an ad of this format fails
  std::optional<ErrorCode> forced_error;  // every load of this format fails with this error
};

struct SandboxAdSettings {
  double init_delay = 0.25;        // seconds of real time from initialize() to its completion
  double latency = 0.5;            // seconds of real time a load takes to report back
  double close_after = 3.0;        // seconds of real time a full-screen ad stays up; 0: until close_ad()
  bool reward = true;              // the viewer watches reward formats to the end (else closes early)
  int screen_width = 800;          // dp; the game runs in landscape
  int screen_height = 360;         // dp
  std::int64_t paid_value = 1500;  // millionths of a currency unit, reported per impression
  std::string currency_code = "USD";
  std::array<SandboxFormatSettings, kFormatCount> formats{};

  SandboxFormatSettings& of(AdFormat f) { return formats[static_cast<std::size_t>(f)]; }
  [[nodiscard]] const SandboxFormatSettings& of(AdFormat f) const {
    return formats[static_cast<std::size_t>(f)];
  }
};

// Counts of what the network was asked to do, for tests.
struct SandboxStats {
  int initialize_calls = 0;
  std::array<int, kFormatCount> loads{};    // load requests per format
  std::array<int, kFormatCount> created{};  // banners created / full-screen ads handed out
  std::array<int, kFormatCount> shows{};    // full-screen ads put on screen
  std::vector<std::string> requested_ids;   // ad-unit ids of every load, in order
  std::vector<AdRequest> requests;          // the requests of every load, in order
};

// Deterministic, in-process, no network. Ticks with the engine's frame loop: every callback
// and event is delivered by the tick, at the earliest in the frame after the call that caused
// it; delays count real (unscaled) time. Reachability is the app's (hl::app::internet_reachable).
class SandboxAdService : public AdService {
 public:
  explicit SandboxAdService(Engine& engine, SandboxAdSettings settings = {});
  ~SandboxAdService() override;
  SandboxAdService(const SandboxAdService&) = delete;
  SandboxAdService& operator=(const SandboxAdService&) = delete;

  void initialize(std::function<void(const InitializationStatus&)> on_complete) override;
  std::shared_ptr<BannerView> create_banner(const std::string& ad_unit_id, AdSize size,
                                            AdPosition position) override;
  void load_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                         LoadCallback<InterstitialAd> done) override;
  void load_app_open(const std::string& ad_unit_id, const AdRequest& request,
                     LoadCallback<AppOpenAd> done) override;
  void load_rewarded(const std::string& ad_unit_id, const AdRequest& request,
                     LoadCallback<RewardedAd> done) override;
  void load_rewarded_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                                  LoadCallback<RewardedInterstitialAd> done) override;
  [[nodiscard]] AdSize current_orientation_anchored_adaptive_size(int width) const override;

  SandboxAdSettings& settings();
  [[nodiscard]] const SandboxStats& stats() const;

  // The viewer closes the full-screen ad on top of the screen, or the top one of `format` (its
  // events follow in the next frame); false when none is on screen.
  bool close_ad(std::optional<AdFormat> format = std::nullopt);
  [[nodiscard]] bool on_screen(AdFormat format) const;
  [[nodiscard]] int ads_on_screen() const;
  // Whether `banner` (one of this network's) is displayed: loaded, shown and not destroyed.
  [[nodiscard]] static bool visible(const BannerView& banner);
  // Ads of `format` handed out and not destroyed: what the game still holds.
  [[nodiscard]] int live(AdFormat format) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  TickConnection tick_;  // dropped first, so the tick never outlives impl_
};

}  // namespace hl::ads

namespace hl::consent {

// ---- The sandbox consent service ------------------------------------------------------------

enum class Answer : int { none = 0, accept = 1, decline = 2 };

struct SandboxConsentSettings {
  bool regulated_region = true;    // a first run needs the form here, elsewhere none is needed
  Answer answer = Answer::accept;  // what the player answers the form
  double answer_after = 1.0;       // seconds of real time the player takes; 0: waits for answer()
  double latency = 0.3;            // seconds of real time an update or a form load takes
  bool form_error = false;         // the form fails to load
};

// The user's answer and the consent status are kept in the progress store under keys of their
// own ("hl.consent.status", "hl.consent.answer"), a namespace no game key uses, so they live in
// the same durable file and are committed the same way, yet apart from the game's progress.
// A decline does not allow ad requests. Offline, an update fails and changes nothing.
class SandboxConsentService : public ConsentService {
 public:
  static constexpr const char* kStatusKey = "hl.consent.status";
  static constexpr const char* kAnswerKey = "hl.consent.answer";

  SandboxConsentService(Engine& engine, ProgressStore& store, SandboxConsentSettings settings = {});
  ~SandboxConsentService() override;
  SandboxConsentService(const SandboxConsentService&) = delete;
  SandboxConsentService& operator=(const SandboxConsentService&) = delete;

  void update(const RequestParameters& parameters, Done done) override;
  void load_and_show_form_if_required(Done done) override;
  [[nodiscard]] bool can_request_ads() const override;
  [[nodiscard]] ConsentStatus status() const override;

  SandboxConsentSettings& settings();
  // The player answers the form on screen (its callback follows in the next frame); without a
  // form on screen the answer is kept for the next form. False when no form was on screen.
  bool answer(Answer answer);
  [[nodiscard]] bool form_on_screen() const;
  [[nodiscard]] int updates() const;  // update requests so far
  [[nodiscard]] int forms_shown() const;
  [[nodiscard]] const RequestParameters& last_parameters() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  TickConnection tick_;  // dropped first, so the tick never outlives impl_
};

}  // namespace hl::consent
