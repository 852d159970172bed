/*
 * Plays the part of an ad network inside the process: loads, shows, closes and earnings happen as
 * delayed callbacks on one event queue, run by the tick the service registers with the engine. A
 * load is counted at once but decided only when its latency has passed, so settings changed in
 * between still take effect. Filled full-screen ads pass through present and close, which keep the
 * stack of ads on screen and pause the engine while it is covered. Banners display themselves once
 * loaded and report their impression from the tick. Ads reach the shared state in Impl through
 * weak pointers, so they may outlive the service.
 */
#include <algorithm>
#include <cmath>

#include "hl/engine.h"
#include "hl/log.h"
#include "hl/sandbox.h"
#include "sandbox_events.h"

namespace hl::ads {

namespace {

// Loads for these ids skip the fill rate in outcome, but still fail when the device is offline or
// an error is forced.
bool is_sample_id(const std::string& id) {
  for (const char* s : {kSampleBannerId, kSampleInterstitialId, kSampleAppOpenId,
                        kSampleRewardedInterstitialId, kSampleRewardedId})
    if (id == s) return true;
  return false;
}

// Index into the arrays kept per format, so a format's value must lie below kFormatCount.
std::size_t at(AdFormat f) { return static_cast<std::size_t>(f); }

// Calls an event through a copy: the handler may destroy the ad, and with it the original.
template <class F, class... Args>
void fire(const F& event, Args&&... args) {
  if (!event) return;
  F copy = event;
  copy(std::forward<Args>(args)...);
}
}  // namespace

// ---- The sandbox ----------------------------------------------------------------------------

namespace {

// What the sandbox keeps of each full-screen ad it hands out.
struct FullScreenBits {
  AdFormat format = AdFormat::interstitial;
  // Weak because Impl owns the ads through alive: a shared pointer here would make a cycle that
  // frees neither.
  std::weak_ptr<SandboxAdService::Impl> net;
  ResponseInfo info;
  bool destroyed = false;
  bool shown = false;  // used: a full-screen ad shows once
  // True from present to close. It makes a second close harmless, such as the timed one arriving
  // after the ad was closed by hand.
  bool on_screen = false;
  std::function<void(const Reward&)> on_reward;
};

}  // namespace

struct SandboxAdService::Impl : std::enable_shared_from_this<Impl> {
  // An entry owns its ad, so bits, which points into that same object, stays valid even when the
  // ad is destroyed while on screen.
  struct Shown {
    std::shared_ptr<FullScreenAd> ad;
    FullScreenBits* bits;
  };

  Impl(Engine& e, SandboxAdSettings s) : engine(e), settings(std::move(s)), events(e) {}

  Engine& engine;
  SandboxAdSettings settings;
  SandboxStats stats;
  SandboxEvents events;
  // Fill rate carried over from earlier loads, by format; see outcome.
  std::array<double, kFormatCount> fill_credit{};
  int responses = 0;
  // Everything handed out and not yet destroyed, owned here as a native library holds its ads:
  // a handle the game forgets without destroying it stays here, and counts as live.
  std::vector<std::pair<AdFormat, std::shared_ptr<void>>> alive;
  // Weak, as alive is the owner; the tick goes through this list to report impressions.
  std::vector<std::weak_ptr<class SandboxBanner>> banners;
  std::vector<Shown> screen;  // the ads on screen, the top one last
  // The app is covered by full-screen ads: it went to the background with the first of them
  // and comes back only once the last has gone, as one activity over another does.
  bool app_covered = false;

  // Callbacks may capture Impl as a bare pointer because the queue is its member and goes away
  // with it.
  void after(double delay, std::function<void()> fn) { events.after(delay, std::move(fn)); }

  // Drops the sandbox's own reference, which may be the last one and free the ad. A destroy method
  // must therefore call this as its final step.
  void forget(const void* handle) {
    std::erase_if(alive, [&](const auto& a) { return a.second.get() == handle; });
  }

  // The outcome of a load as it reports back: an error, or none when it fills.
  std::optional<AdError> outcome(AdFormat f, const std::string& id) {
    // The order of the checks decides which error wins: being offline hides a bad id, and a forced
    // error applies even to sample ids. None of these early returns touches the fill credit.
    if (!app::internet_reachable()) return AdError{ErrorCode::network_error, "The device is offline."};
    if (id.empty()) return AdError{ErrorCode::invalid_request, "The ad unit id is empty."};
    if (auto forced = settings.of(f).forced_error)
      return AdError{*forced, "The ad network reported a failure."};
    if (is_sample_id(id)) return std::nullopt;
    double& credit = fill_credit[at(f)];
    // Spreads fills evenly instead of drawing at random. At a rate of 0.4 the credit runs 0.4,
    // 0.8, 1.2, so the third load fills and leaves 0.2; then 0.6 and 1.0, so the fifth fills. The
    // clamp keeps one load from adding more than one fill.
    credit += std::clamp(settings.of(f).fill_rate, 0.0, 1.0);
    // The tolerance absorbs rounding: ten additions of 0.1 come out just below 1.0, and the tenth
    // load must still fill.
    if (credit >= 1.0 - 1e-9) {
      credit -= 1.0;
      return std::nullopt;
    }
    return AdError{ErrorCode::no_fill, "No ad to show."};
  }

  ResponseInfo next_response() {
    ++responses;
    return {"sandbox-" + std::to_string(responses), "SandboxAdapter"};
  }

  // Called when the load is requested, so loads that later fail are counted too.
  void record_load(AdFormat f, const std::string& id, const AdRequest& request) {
    ++stats.loads[at(f)];
    stats.requested_ids.push_back(id);
    stats.requests.push_back(request);
  }

  // Leaf is the class to build and Ad the interface the callback expects. The callback gets either
  // a null ad with an error, or an ad with no error.
  template <class Leaf, class Ad>
  void load_full_screen(AdFormat f, const std::string& id, const AdRequest& request, LoadCallback<Ad> done) {
    record_load(f, id, request);
    after(settings.latency, [this, f, id, done = std::move(done)] {
      if (auto err = outcome(f, id)) {
        if (done) done(nullptr, err);
        return;
      }
      auto ad = std::make_shared<Leaf>();
      ad->format = f;
      ad->net = weak_from_this();
      ad->info = next_response();
      ++stats.created[at(f)];
      // Registered before the callback runs, so a handler that destroys the ad at once finds it
      // here to remove. With no callback the ad still counts as live.
      alive.emplace_back(f, ad);
      if (done) done(ad, std::nullopt);
    });
  }

  // An event of a full-screen ad, dropped once the ad is destroyed.
  template <class F>
  void ad_event(const std::shared_ptr<FullScreenAd>& ad, FullScreenBits& bits, F fire) {
    // The queued event does not keep the ad alive. The bare pointer to its bits may be read only
    // after the lock succeeds, since the bits are part of the ad.
    std::weak_ptr<FullScreenAd> weak = ad;
    FullScreenBits* b = &bits;
    // Here fire is the parameter, not the helper above. The destroyed flag is tested as each event
    // runs, so a handler that destroys the ad in on_opened also silences the impression and
    // payment queued behind it.
    after(0.0, [weak, b, fire] {
      auto a = weak.lock();
      if (a && !b->destroyed) fire(*a);
    });
  }

  // Puts an ad on screen and queues its events. A destroyed ad is ignored silently, while one
  // already used reports a failure and is not counted as another show.
  void present(const std::shared_ptr<FullScreenAd>& ad, FullScreenBits& bits,
               std::function<void(const Reward&)> cb) {
    if (bits.destroyed) return;
    if (bits.shown) {
      ad_event(ad, bits, [](FullScreenAd& a) {
        fire(a.on_failed_to_open, AdError{ErrorCode::internal_error, "The ad has already been shown."});
      });
      return;
    }
    // Set before the failure check, so an ad that fails to open is used up as well and counts as a
    // show.
    bits.shown = true;
    ++stats.shows[at(bits.format)];
    if (settings.of(bits.format).fail_to_open) {
      ad_event(ad, bits, [](FullScreenAd& a) {
        fire(a.on_failed_to_open, AdError{ErrorCode::internal_error, "The ad could not be shown."});
      });
      return;
    }
    bits.on_screen = true;
    bits.on_reward = std::move(cb);
    screen.push_back({ad, &bits});
    // The ad covers the app as another activity would: the app goes to the background, unless
    // another ad already covers it.
    if (!app_covered) {
      // Set before the engine is told, so an ad shown from inside the pause handling does not
      // pause the app twice.
      app_covered = true;
      engine.app_pause(true);
    }
    // Queued in the order they must arrive: opened, impression, paid. The amount is copied now, so
    // a later change of settings does not alter it.
    ad_event(ad, bits, [](FullScreenAd& a) { fire(a.on_opened); });
    ad_event(ad, bits, [](FullScreenAd& a) { fire(a.on_impression_recorded); });
    AdValue paid{settings.paid_value, settings.currency_code};
    ad_event(ad, bits, [paid](FullScreenAd& a) { fire(a.on_paid, paid); });
    // With zero the ad stays up until close_ad is called.
    if (settings.close_after > 0.0) {
      std::weak_ptr<FullScreenAd> weak = ad;
      FullScreenBits* b = &bits;
      after(settings.close_after, [this, weak, b] {
        if (auto a = weak.lock()) close(a, *b);
      });
    }
  }

  // The viewer closes the ad: it leaves the screen now, its events follow in the next frame.
  void close(const std::shared_ptr<FullScreenAd>& ad, FullScreenBits& bits) {
    if (!bits.on_screen) return;
    bits.on_screen = false;
    // This drops the stack's reference to the ad, so the caller must hold its own for the rest of
    // the method.
    std::erase_if(screen, [&](const Shown& s) { return s.bits == &bits; });
    bool rewarded = is_reward_format(bits.format);
    // The reward is queued ahead of on_closed, so a handler there already knows whether it was
    // earned. A destroyed ad has lost its callback and earns nothing.
    if (rewarded && settings.reward && bits.on_reward) {
      auto cb = bits.on_reward;
      ad_event(ad, bits, [cb](FullScreenAd&) { fire(cb, Reward{"coins", 10.0}); });
    }
    ad_event(ad, bits, [](FullScreenAd& a) { fire(a.on_closed); });
    // Back in the app once the last ad has gone, whether or not anyone still listens to it.
    after(0.0, [this] {
      // Tested when the callback runs, not at the close. If on_closed shows the next ad, the
      // screen is no longer empty here and the app stays paused without a resume in between.
      if (app_covered && screen.empty()) {
        app_covered = false;
        engine.app_pause(false);
      }
    });
  }

  // Defined further down, where SandboxBanner is a complete type.
  void tick();
};

namespace {

// The behaviour common to the full-screen formats; the leaf classes differ only in their interface
// and in whether show takes a reward callback. Inheriting the bits lets Impl handle an ad's state
// without knowing its format.
template <class Base>
class SandboxFullScreen : public Base,
                          public FullScreenBits,
                          public std::enable_shared_from_this<SandboxFullScreen<Base>> {
 public:
  [[nodiscard]] bool can_show() const override { return !destroyed && !shown; }
  // Does not take the ad off the screen: the stack keeps it until close, so the app stays paused
  // until then.
  void destroy() override {
    if (destroyed) return;
    destroyed = true;
    on_reward = nullptr;
    // Release what the owner attached: a destroyed ad reports nothing more.
    this->on_paid = nullptr;
    this->on_impression_recorded = nullptr;
    this->on_clicked = nullptr;
    this->on_opened = nullptr;
    this->on_closed = nullptr;
    this->on_failed_to_open = nullptr;
    if (auto n = net.lock()) n->forget(this);
  }
  [[nodiscard]] ResponseInfo response_info() const override { return info; }

 protected:
  void present(std::function<void(const Reward&)> cb) {
    // Needs an ad owned by a shared pointer, as load_full_screen makes it. Once the service is
    // gone, showing does nothing.
    if (auto n = net.lock()) n->present(this->shared_from_this(), *this, std::move(cb));
  }
};

class SandboxInterstitial final : public SandboxFullScreen<InterstitialAd> {
 public:
  // The empty callback makes close skip the reward.
  void show() override { present({}); }
};
class SandboxAppOpen final : public SandboxFullScreen<AppOpenAd> {
 public:
  void show() override { present({}); }
};
class SandboxRewarded final : public SandboxFullScreen<RewardedAd> {
 public:
  void show(std::function<void(const Reward&)> on_reward) override { present(std::move(on_reward)); }
};
class SandboxRewardedInterstitial final : public SandboxFullScreen<RewardedInterstitialAd> {
 public:
  void show(std::function<void(const Reward&)> on_reward) override { present(std::move(on_reward)); }
};

}  // namespace

class SandboxBanner final : public BannerView, public std::enable_shared_from_this<SandboxBanner> {
 public:
  SandboxBanner(std::weak_ptr<SandboxAdService::Impl> net, std::string id, AdSize size, AdPosition position)
      : net_(std::move(net)), id_(std::move(id)), size_(size), position_(position) {}

  void load_ad(const AdRequest& request) override {
    auto n = net_.lock();
    if (!n || destroyed_) return;
    n->record_load(AdFormat::banner, id_, request);
    // A new load replaces one under way.
    std::uint64_t generation = ++generation_;
    std::weak_ptr<SandboxBanner> weak = weak_from_this();
    SandboxAdService::Impl* impl = n.get();
    n->after(n->settings.latency, [impl, weak, generation] {
      auto b = weak.lock();
      if (!b || b->destroyed_ || generation != b->generation_) return;
      // A banner without a size fails before outcome is asked, so it uses no fill credit.
      std::optional<AdError> err = b->size_.empty()
                                       ? AdError{ErrorCode::invalid_request, "The banner has no size."}
                                       : impl->outcome(AdFormat::banner, b->id_);
      // A failed load leaves an ad loaded earlier, and its visibility, as they were.
      if (err) {
        fire(b->on_load_failed, *err);
        return;
      }
      // A banner displays itself once it has an ad; its owner hides it again if it must.
      b->loaded_ = true;
      b->shown_ = true;
      b->impression_due_ = true;
      // Fired last, so that a handler calling hide has the final word over the flags set above.
      fire(b->on_loaded);
    });
  }
  void show() override {
    if (!destroyed_) shown_ = true;
  }
  void hide() override { shown_ = false; }
  void destroy() override {
    if (destroyed_) return;
    destroyed_ = true;
    shown_ = false;
    on_loaded = nullptr;
    on_load_failed = nullptr;
    on_paid = nullptr;
    on_impression_recorded = nullptr;
    on_clicked = nullptr;
    if (auto n = net_.lock()) n->forget(this);
  }
  [[nodiscard]] AdSize size() const override { return size_; }
  [[nodiscard]] AdPosition position() const override { return position_; }

  [[nodiscard]] bool visible() const { return !destroyed_ && shown_ && loaded_; }
  // The first frame a loaded ad is on screen records its impression and what it earned.
  void report_impression(const AdValue& paid) {
    // A hidden banner keeps its impression due until it is shown again.
    if (!visible() || !impression_due_) return;
    impression_due_ = false;
    fire(on_impression_recorded);
    if (!destroyed_) fire(on_paid, paid);
  }
  [[nodiscard]] bool destroyed() const { return destroyed_; }

 private:
  std::weak_ptr<SandboxAdService::Impl> net_;
  std::string id_;
  AdSize size_;
  AdPosition position_;
  bool shown_ = false;
  bool loaded_ = false;
  bool destroyed_ = false;
  bool impression_due_ = false;
  std::uint64_t generation_ = 0;
};

// Runs banners before queued events, so a banner loaded by this tick's events waits for the next
// tick to record its impression.
void SandboxAdService::Impl::tick() {
  auto guarded_call = [](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::fault(fault_kind(Fault::service_callback, e),
                 std::string("ad service callback failed: ") + e.what());
    }
  };
  // Banners that were displayed through the last frame record their impressions first.
  std::erase_if(banners, [](const auto& w) { return w.expired() || w.lock()->destroyed(); });
  // Iterates over a copy because a handler may create a banner, which would grow the list during
  // the loop.
  auto shown = banners;
  AdValue paid{settings.paid_value, settings.currency_code};
  for (const auto& w : shown)
    if (auto b = w.lock()) guarded_call([&] { b->report_impression(paid); });
  events.run_due();
}

// ---- SandboxAdService -----------------------------------------------------------------------

SandboxAdService::SandboxAdService(Engine& engine, SandboxAdSettings settings)
    : impl_(std::make_shared<Impl>(engine, std::move(settings))),
      tick_(engine.add_service_tick([this](double) { impl_->tick(); })) {}

SandboxAdService::~SandboxAdService() {
  // Uninstalls only itself, so a service installed in its place stays.
  if (service() == this) install(nullptr);
}

// Loads do not wait for initialization or check that it happened.
void SandboxAdService::initialize(std::function<void(const InitializationStatus&)> on_complete) {
  ++impl_->stats.initialize_calls;
  impl_->after(impl_->settings.init_delay, [done = std::move(on_complete)] {
    if (done) done(InitializationStatus{});
  });
}

std::shared_ptr<BannerView> SandboxAdService::create_banner(const std::string& ad_unit_id, AdSize size,
                                                            AdPosition position) {
  auto b = std::make_shared<SandboxBanner>(impl_, ad_unit_id, size, position);
  // A banner counts as created as soon as it is asked for, a full-screen ad only when its load
  // fills.
  ++impl_->stats.created[at(AdFormat::banner)];
  impl_->alive.emplace_back(AdFormat::banner, b);
  impl_->banners.push_back(b);
  return b;
}

void SandboxAdService::load_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                                         LoadCallback<InterstitialAd> done) {
  impl_->load_full_screen<SandboxInterstitial>(AdFormat::interstitial, ad_unit_id, request, std::move(done));
}
void SandboxAdService::load_app_open(const std::string& ad_unit_id, const AdRequest& request,
                                     LoadCallback<AppOpenAd> done) {
  impl_->load_full_screen<SandboxAppOpen>(AdFormat::app_open, ad_unit_id, request, std::move(done));
}
void SandboxAdService::load_rewarded(const std::string& ad_unit_id, const AdRequest& request,
                                     LoadCallback<RewardedAd> done) {
  impl_->load_full_screen<SandboxRewarded>(AdFormat::rewarded, ad_unit_id, request, std::move(done));
}
void SandboxAdService::load_rewarded_interstitial(const std::string& ad_unit_id, const AdRequest& request,
                                                  LoadCallback<RewardedInterstitialAd> done) {
  impl_->load_full_screen<SandboxRewardedInterstitial>(AdFormat::rewarded_interstitial, ad_unit_id, request,
                                                       std::move(done));
}

AdSize SandboxAdService::current_orientation_anchored_adaptive_size(int width) const {
  int w = width == AdSize::full_width ? impl_->settings.screen_width : width;
  if (w <= 0) return {};
  // The height is 15 percent of the screen's, held between 50 and 90: a height of 400 gives 60,
  // 800 gives 120 cut to 90, and 300 gives 45 raised to 50.
  int h = std::clamp(static_cast<int>(std::lround(impl_->settings.screen_height * 0.15)), 50, 90);
  return {w, h, true};
}

SandboxAdSettings& SandboxAdService::settings() { return impl_->settings; }
const SandboxStats& SandboxAdService::stats() const { return impl_->stats; }

// Closes the topmost ad, or the topmost of the given format even when another ad covers it.
bool SandboxAdService::close_ad(std::optional<AdFormat> format) {
  auto& screen = impl_->screen;
  for (auto it = screen.rbegin(); it != screen.rend(); ++it)
    if (!format || it->bits->format == *format) {
      // A copy, because close erases the entry and would leave both the iterator and the ad
      // reference dangling.
      Impl::Shown top = *it;
      impl_->close(top.ad, *top.bits);
      return true;
    }
  return false;
}

bool SandboxAdService::on_screen(AdFormat format) const {
  return std::any_of(impl_->screen.begin(), impl_->screen.end(),
                     [&](const Impl::Shown& s) { return s.bits->format == format; });
}

int SandboxAdService::ads_on_screen() const { return static_cast<int>(impl_->screen.size()); }

bool SandboxAdService::visible(const BannerView& banner) {
  // A banner from another implementation counts as not visible.
  const auto* b = dynamic_cast<const SandboxBanner*>(&banner);
  return b && b->visible();
}

int SandboxAdService::live(AdFormat format) const {
  return static_cast<int>(std::count_if(impl_->alive.begin(), impl_->alive.end(),
                                        [&](const auto& a) { return a.first == format; }));
}

}  // namespace hl::ads
