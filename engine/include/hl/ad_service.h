// The mobile ad service the game talks to: initialisation, banners and the four full-screen
// formats (interstitial, app-open, rewarded, rewarded interstitial). Every completion callback
// and every ad event arrives on the main thread through the frame loop, never from inside the
// call that caused it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hl/enum_names.h"

namespace hl {
class Engine;
}

namespace hl::ads {

// ---- Values ---------------------------------------------------------------------------------

enum class ErrorCode : int { internal_error = 0, invalid_request = 1, network_error = 2, no_fill = 3 };

struct AdError {
  ErrorCode code = ErrorCode::internal_error;
  std::string message;
  // "No fill: no ad to show for this ad unit. (code 3)"
  [[nodiscard]] std::string to_string() const;
};

// What accompanies a load; the game sends it empty apart from the odd keyword.
struct AdRequest {
  std::vector<std::string> keywords;
};

// Revenue reported for one impression: `value` in millionths of the currency unit.
struct AdValue {
  std::int64_t value = 0;
  std::string currency_code;
};

struct Reward {
  std::string type;
  double amount = 0.0;
};

// Which network answered a load, as the service reports it.
struct ResponseInfo {
  std::string response_id;
  std::string adapter;
  [[nodiscard]] std::string to_string() const;
};

// A banner size in density-independent pixels. An empty size (0x0) is no size at all; a banner
// created with it cannot load.
struct AdSize {
  static constexpr int full_width = -1;  // asks an adaptive size for the whole screen width
  int width = 0;
  int height = 0;
  bool adaptive = false;

  static AdSize banner() { return {320, 50, false}; }
  static AdSize medium_rectangle() { return {300, 250, false}; }
  static AdSize iab_banner() { return {468, 60, false}; }
  static AdSize leaderboard() { return {728, 90, false}; }
  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  [[nodiscard]] std::string to_string() const;  // "320x50", "800x50 adaptive"
  bool operator==(const AdSize&) const = default;
};

// Where a banner is anchored on the screen.
enum class AdPosition : int {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6
};
// Scene data names positions; a number is kept as it is, and the ad service checks it.
constexpr auto enum_names(AdPosition) {
  return enum_table<AdPosition>({{"Top", AdPosition::Top},
                                 {"Bottom", AdPosition::Bottom},
                                 {"TopLeft", AdPosition::TopLeft},
                                 {"TopRight", AdPosition::TopRight},
                                 {"BottomLeft", AdPosition::BottomLeft},
                                 {"BottomRight", AdPosition::BottomRight},
                                 {"Center", AdPosition::Center}},
                                /*accepts_numbers=*/true);
}

struct InitializationStatus {
  bool ready = true;
};

// ---- Ads ------------------------------------------------------------------------------------

// A banner view. The owner sets the events; a destroyed banner reports nothing more.
class BannerView {
 public:
  virtual ~BannerView() = default;
  // Starts a load; a banner displays itself as soon as it has loaded an ad.
  virtual void load_ad(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void destroy() = 0;
  [[nodiscard]] virtual AdSize size() const = 0;
  [[nodiscard]] virtual AdPosition position() const = 0;

  std::function<void()> on_loaded;
  std::function<void(const AdError&)> on_load_failed;
  std::function<void(const AdValue&)> on_paid;
  std::function<void()> on_impression_recorded;
  std::function<void()> on_clicked;
};

// A loaded full-screen ad. It is single-use: it can be shown once, from the moment it has
// loaded. Showing it sends the app to the background (the pause notification) until it closes.
class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  // True once loaded and until shown or destroyed.
  [[nodiscard]] virtual bool can_show() const = 0;
  virtual void destroy() = 0;
  [[nodiscard]] virtual ResponseInfo response_info() const = 0;

  std::function<void(const AdValue&)> on_paid;
  std::function<void()> on_impression_recorded;
  std::function<void()> on_clicked;
  std::function<void()> on_opened;
  std::function<void()> on_closed;
  std::function<void(const AdError&)> on_failed_to_open;
};

class InterstitialAd : public FullScreenAd {
 public:
  virtual void show() = 0;
};

class AppOpenAd : public FullScreenAd {
 public:
  virtual void show() = 0;
};

// The two reward formats report the reward when the viewer has watched to the end.
class RewardedAd : public FullScreenAd {
 public:
  virtual void show(std::function<void(const Reward&)> on_reward) = 0;
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  virtual void show(std::function<void(const Reward&)> on_reward) = 0;
};

// Reports the loaded ad, or the error (then the ad is empty).
template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, std::optional<AdError> error)>;

// ---- The service ----------------------------------------------------------------------------

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void initialize(std::function<void(const InitializationStatus&)> on_complete) = 0;
  // A new banner, hidden until it has loaded an ad.
  virtual std::shared_ptr<BannerView> create_banner(const std::string& ad_unit_id, AdSize size,
                                                    AdPosition position) = 0;
  virtual void load_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                                 LoadCallback<InterstitialAd> done) = 0;
  virtual void load_app_open(const std::string& ad_unit_id, const AdRequest& request,
                             LoadCallback<AppOpenAd> done) = 0;
  virtual void load_rewarded(const std::string& ad_unit_id, const AdRequest& request,
                             LoadCallback<RewardedAd> done) = 0;
  virtual void load_rewarded_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                                          LoadCallback<RewardedInterstitialAd> done) = 0;
  // The anchored adaptive banner size for the screen's current orientation and `width`
  // (AdSize::full_width: the whole screen width).
  [[nodiscard]] virtual AdSize current_orientation_anchored_adaptive_size(int width) const = 0;
};

// The service in use: installed by whoever runs the game (the headless runner, a test); empty
// when none is, and then the game makes no ad requests.
AdService* service();
void install(AdService* service);

// ---- Formats and the network's sample ad units -----------------------------------------------

enum class AdFormat : int { banner = 0, interstitial, app_open, rewarded, rewarded_interstitial };
// The names scenarios and messages use.
constexpr auto enum_names(AdFormat) {
  return enum_table<AdFormat>({{"banner", AdFormat::banner},
                               {"interstitial", AdFormat::interstitial},
                               {"appopen", AdFormat::app_open},
                               {"rewarded", AdFormat::rewarded},
                               {"rewardedinterstitial", AdFormat::rewarded_interstitial}});
}
inline constexpr int kFormatCount = static_cast<int>(enum_count<AdFormat>());
const char* format_name(AdFormat format);
std::optional<AdFormat> format_named(const std::string& name);
// The formats that reward a viewer who watches to the end.
[[nodiscard]] constexpr bool is_reward_format(AdFormat f) {
  return f == AdFormat::rewarded || f == AdFormat::rewarded_interstitial;
}

// The ad network's public sample ad units; loads for them always fill (when online).
inline constexpr const char* kSampleBannerId = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* kSampleInterstitialId = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* kSampleAppOpenId = "ca-app-pub-3940256099942544/9257395921";
inline constexpr const char* kSampleRewardedInterstitialId = "ca-app-pub-3940256099942544/5354046379";
inline constexpr const char* kSampleRewardedId = "ca-app-pub-3940256099942544/5224354917";

}  // namespace hl::ads
