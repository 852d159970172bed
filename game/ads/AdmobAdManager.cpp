/*
 * Loads, shows and replaces the game's banners and full-screen ads through the ad service, once
 * consent allows requests. InitAds starts the service, and its completion callback creates the
 * banners and starts the other loads. A loaded full-screen ad sits in the member for its format,
 * and also in onScreen_ while it is up, so that a reload does not destroy an ad the player is
 * looking at. Interstitial and both rewarded formats are shown by sequences that may freeze the
 * game; they share one saved time scale and a count of open requests, and the last request to end
 * lets the game run again. Ad callbacks come back through handle(), which drops them once the
 * manager is gone.
 */
#include "ads/AdmobAdManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "hl/consent_service.h"
#include "hl/log.h"
#include "hl/reflect.h"

namespace haulage {

namespace {

constexpr double kLoadingAdWait = 2.0;       // real seconds behind the loading-ad panel
constexpr double kAppOpenCheckDelay = 0.15;  // game seconds from a resume to the app-open check
constexpr int kMaxBackoffPower = 6;          // the rewarded-interstitial reload waits at most 2^6 s
// The fixed keyword every rewarded-interstitial request carries.
constexpr const char* kRewardedInterstitialKeyword = "truck-driving-game";

std::string num(int i) { return std::to_string(i); }

// A load can end with neither an ad nor an error, and the log line still needs a text for that.
std::string error_text(const std::optional<hl::ads::AdError>& e) {
  return e ? e->to_string() : std::string("no ad was returned");
}

// A number as the log shows it: 10 for a whole amount, 2.5 otherwise.
std::string amount_text(double amount) {
  // std::to_string would give 10.000000. The stream drops trailing zeros and keeps six significant
  // digits, so 1234567 shows as 1.23457e+06.
  std::ostringstream o;
  o << amount;
  return o.str();
}

}  // namespace

// Maps the configured choice to a size and stores it in _adsize, so the last result is still there
// when a later call cannot work out a new one.
hl::ads::AdSize bannerView::_AdSize() {
  using hl::ads::AdSize;
  switch (adSize) {
    case BannerAdSize::Banner:
      _adsize = AdSize::banner();
      hl::Log::info("Banner size: " + _adsize.to_string());
      break;
    case BannerAdSize::MediumRectangle:
      _adsize = AdSize::medium_rectangle();
      break;
    case BannerAdSize::IABBanner:
      _adsize = AdSize::iab_banner();
      break;
    case BannerAdSize::Leaderboard:
      _adsize = AdSize::leaderboard();
      break;
    case BannerAdSize::adaptiveSize:
      // The adaptive width depends on the device, so it has to be asked for. With no service the
      // size computed before stands.
      if (const hl::ads::AdService* s = hl::ads::service())
        _adsize = s->current_orientation_anchored_adaptive_size(AdSize::full_width);
      break;
  }
  // Any other value keeps the size computed before.
  return _adsize;
}

// ---- plumbing -------------------------------------------------------------------------------

template <class F>
void AdmobAdManager::handle(const hl::Ref<AdmobAdManager>& self, const char* handler, F&& fn) {
  // Callbacks capture a Ref and not `this`, because an ad may report after the manager was
  // destroyed. In that case the event is dropped here and fn does not run.
  AdmobAdManager* m = self.get();
  if (!m || m->destroyed()) return;
  hl::Engine::current().guarded(*m, handler, [&] { fn(*m); });
}

// True when a consent service exists, it permits requests and an ad service exists. The load
// functions rely on the last part: they call hl::ads::service() afterwards without testing it for
// null.
bool AdmobAdManager::adRequestsAllowed() {
  const hl::consent::ConsentService* consent = hl::consent::service();
  return consent && consent->can_request_ads() && hl::ads::service();
}

// The sample id is written into the field itself, so it stays in use even if ShowTestAds is
// switched off later.
void AdmobAdManager::applyTestAdRule(std::string& id, const char* sample) const {
  if (id.empty() || ShowTestAds) id = sample;
}

template <class Ad>
void AdmobAdManager::releaseHandle(std::shared_ptr<Ad>& held) {
  // Empties a format's member before a new load or when a new ad arrives. An ad that is on screen
  // is not destroyed here: onScreen_ still holds it, and shownAdEnded destroys it when it closes.
  if (!held) return;
  bool up = std::any_of(onScreen_.begin(), onScreen_.end(), [&](const auto& a) { return a == held; });
  if (!up) held->destroy();
  held.reset();
}

template <class Ad>
void AdmobAdManager::shownAdEnded(const std::shared_ptr<Ad>& ad, const std::shared_ptr<Ad>& held) {
  // `ad` must be the caller's own pointer, as the handlers' locked copies are. A reference to an
  // element of onScreen_ would no longer name the same ad after the erase.
  std::erase_if(onScreen_, [&](const auto& a) { return a == ad; });
  // Replaced while it was on screen: nothing holds it any more.
  if (ad != held) ad->destroy();
}

// Destroys the banners, the ads on screen and the held ads, then drops the pointers to them. The
// fields end up empty, so a second call finds nothing to destroy.
void AdmobAdManager::destroyAll() {
  for (auto& b : _bannerView)
    if (b) b->destroy();
  _bannerView.items().clear();
  for (auto& a : onScreen_) a->destroy();
  onScreen_.clear();
  if (_interstitialAd) _interstitialAd->destroy();
  if (appOpenAd) appOpenAd->destroy();
  if (_rewardedAd) _rewardedAd->destroy();
  if (_rewardedInterstitialAd) _rewardedInterstitialAd->destroy();
  _interstitialAd.reset();
  appOpenAd.reset();
  _rewardedAd.reset();
  _rewardedInterstitialAd.reset();
  // These are raw pointers used as keys, so they go together with the ads they stand for.
  requestCarriers_.clear();
}

// ---- full-screen requests and the time scale ------------------------------------------------

void AdmobAdManager::beginFullScreenRequest(bool withPanel) {
  // A request made while another one holds the game would only save its freeze.
  if (fullScreenRequests_ == 0) currentTimeScale = hl::time::time_scale();
  // Each begin needs one matching end. That is endFullScreenRequest() when the sequence finds no
  // ad to show, or releaseRequestOf() from the callbacks of the ad that was shown.
  ++fullScreenRequests_;
  // Example: at scale 1 the first request saves 1 and sets 0. A second one starting now would read
  // 0, but does not save it. When both have ended, the saved 1 is put back.
  if (showLoadingAdsPanel) {
    hl::time::set_time_scale(0.0f);
    if (withPanel) loadingAdPanel->set_active(true);
  }
}

// Lowers the count and nothing else. The caller follows it with restoreTimeScale() or adClosed(),
// which look at the count to decide whether the game may run.
void AdmobAdManager::endFullScreenRequest() {
  if (fullScreenRequests_ > 0) --fullScreenRequests_;
}

// Several callbacks of one ad may ask for this, such as the impression, the reward and the close.
// The first finds the ad in the list and ends its request; later ones find nothing, so the count
// is not lowered twice. The pointer is compared and not followed, so it may belong to an ad
// already freed.
void AdmobAdManager::releaseRequestOf(const hl::ads::FullScreenAd* ad) {
  auto it = std::find(requestCarriers_.begin(), requestCarriers_.end(), ad);
  if (it == requestCarriers_.end()) return;
  requestCarriers_.erase(it);
  endFullScreenRequest();
}

void AdmobAdManager::restoreTimeScale() {
  if (fullScreenRequests_ > 0) return;  // the last request ending puts it back
  hl::time::set_time_scale(currentTimeScale);
  // The panel is touched here if adClosed() had to leave it on for another request. Otherwise it
  // stays as it is, for instance when a rewarded interstitial records its impression.
  if (panelLeftOn_) {
    panelLeftOn_ = false;
    loadingAdPanel->set_active(false);
  }
}

// Handlers must release their own ad's request first. If it were still counted, the other branch
// would run and the game would stay frozen behind the panel.
void AdmobAdManager::adClosed() {
  if (fullScreenRequests_ == 0) {
    hl::time::set_time_scale(currentTimeScale);
    loadingAdPanel->set_active(false);
    panelLeftOn_ = false;
  } else {
    panelLeftOn_ = true;  // another request still holds the game; the last one puts the panel away
  }
  // A pause that came while the ad was up would otherwise make DelayInAppOpen show an app-open ad
  // right after this one.
  wentToBackground = false;
}

// ---- lifecycle and banners ------------------------------------------------------------------

void AdmobAdManager::awake() {
  // The first manager created stays the one in use.
  if (!instance) instance = this;
  // The loaded ads and banners belong to this object, and on_destroy() would destroy them with it
  // at a scene change.
  hl::scenes::dont_destroy_on_load(object());
  InitAds();
}

void AdmobAdManager::on_destroy() { destroyAll(); }

void AdmobAdManager::InitAds() {
  // initStarted_ is set after the permission test, so a call made before consent leaves no trace
  // and InitAds can be called again later. Once a start went through, further calls do nothing.
  if (!adRequestsAllowed() || initStarted_) return;
  initStarted_ = true;
  hl::Ref<AdmobAdManager> self(this);
  hl::ads::service()->initialize([self](const hl::ads::InitializationStatus&) {
    handle(self, "OnInitializationComplete", [](AdmobAdManager& m) {
      hl::Log::info("startInit");
      m.onInitializationComp();
    });
  });
}

// Runs when the service has finished starting. Each of these functions tests its own switches and
// returns at once when its format is turned off.
void AdmobAdManager::onInitializationComp() {
  CreateBannerView();
  LoadInterstitialAd();
  LoadAppOpenAd();
  LoadRewardedInterstitialAd();
  LoadRewardedAd();
}

void AdmobAdManager::CreateBannerView() {
  if (stopShowingAds) return;
  const int count = static_cast<int>(banner.size());
  for (int i = 0; i < count; ++i) {
    hl::Log::info(num(i) + " + " + num(count));
    hl::Log::info("Creating Banner With Index" + num(i));
    // The slot has to exist before the next calls, because CreateBannerViewCustom refuses an index
    // beyond the end of _bannerView.
    if (static_cast<int>(_bannerView.size()) < i + 1)
      _bannerView.items().resize(static_cast<std::size_t>(i) + 1);
    applyTestAdRule(banner[i].BannerId, hl::ads::kSampleBannerId);
    CreateBannerViewCustom(i);
    // The handlers go on before the load starts, so that its result finds them in place. Without a
    // service the view is null, which this call and the load both accept.
    ListenToAdEvents(_bannerView[i], i);
    LoadBannerAd(i);
  }
}

void AdmobAdManager::CreateBannerViewCustom(int index) {
  if (stopShowingAds) return;
  // Only slots that exist can hold a banner.
  if (index < 0 || index >= static_cast<int>(_bannerView.size()) || index >= static_cast<int>(banner.size()))
    return;
  hl::ads::AdService* service = hl::ads::service();
  if (!service) return;
  auto& slot = _bannerView[index];
  // The old view is destroyed before its replacement is made, so that two banners do not share one
  // slot.
  if (slot) {
    slot->destroy();
    slot.reset();
  }
  bannerView& config = banner[index];
  slot = service->create_banner(config.BannerId, config._AdSize(), config.BannerPosition);
}

void AdmobAdManager::LoadBannerAd(int index) {
  if (stopShowingAds || index < 0 || index >= static_cast<int>(banner.size()) || !adRequestsAllowed()) return;
  if (index >= static_cast<int>(_bannerView.size())) return;  // the slots are not created yet
  if (!_bannerView[index]) CreateBannerViewCustom(index);
  // Still null when there was no service to create the view, and then nothing is loaded.
  if (auto& view = _bannerView[index]) view->load_ad(hl::ads::AdRequest{});
}

void AdmobAdManager::ListenToAdEvents(const std::shared_ptr<hl::ads::BannerView>& view, int index) {
  if (!view) return;
  hl::Ref<AdmobAdManager> self(this);
  // The handlers are stored in the view itself. A shared pointer captured there would make the
  // view keep itself alive, so they hold a weak one.
  std::weak_ptr<hl::ads::BannerView> weak = view;
  view->on_impression_recorded = [self] {
    handle(self, "OnBannerAdImpressionRecorded",
           [](AdmobAdManager&) { hl::Log::info("banner recorded impression"); });
  };
  view->on_loaded = [self, weak, index] {
    handle(self, "OnBannerAdLoaded", [&](AdmobAdManager& m) {
      bannerView& slot = m.banner[index];
      slot.bannerLoaded = true;
      // An always-showing banner is marked as showing as soon as it loads. Any other is hidden at
      // once unless its flag says it is on show, and then waits for showBannerAd(). A reload of a
      // visible banner therefore leaves it visible.
      if (slot.isAlwaysShowingAd) {
        slot.isAlreadyShowing = true;
      } else if (!slot.isAlreadyShowing) {
        if (auto v = weak.lock()) v->hide();
      }
      hl::Log::info("Banner ad loaded: " + num(index));
    });
  };
  view->on_load_failed = [self, index](const hl::ads::AdError& error) {
    handle(self, "OnBannerAdLoadFailed", [&](AdmobAdManager& m) {
      // Without a connection the handler leaves before the retry, since a new load would fail
      // again straight away. A banner that has not loaded yet is requested again by the next
      // showBannerAd().
      if (!hl::app::internet_reachable()) return;
      m.banner[index].bannerLoaded = false;
      m.LoadBannerAd(index);
      hl::Log::error("fail to load banner: " + num(index) + error.to_string());
    });
  };
  view->on_paid = [self, index](const hl::ads::AdValue& value) {
    handle(self, "OnBannerAdPaid", [&](AdmobAdManager&) {
      hl::Log::info("admob Banner " + num(index) + " paid " + std::to_string(value.value) + ".");
    });
  };
}

// Takes one step a call: it creates a missing view, starts the load of an unloaded banner, or
// shows a loaded one. The first two leave isAlreadyShowing off, so the banner is not counted as
// visible before it is.
void AdmobAdManager::showBannerAd(int index) {
  if (stopShowingAds || index < 0 || index >= static_cast<int>(banner.size())) return;
  if (index >= static_cast<int>(_bannerView.size())) return;  // the slots are not created yet
  auto& view = _bannerView[index];
  if (!view) {
    CreateBannerViewCustom(index);
    return;
  }
  bannerView& slot = banner[index];
  if (slot.isAlreadyShowing) return;
  if (!slot.bannerLoaded) {
    LoadBannerAd(index);
    return;
  }
  slot.isAlreadyShowing = true;
  view->show();
  hl::Log::info("Banner Showing: " + num(index));
}

void AdmobAdManager::hideBanner(int index) {
  if (stopShowingAds || index < 0 || index >= static_cast<int>(banner.size())) return;
  if (index >= static_cast<int>(_bannerView.size()) || !_bannerView[index]) return;
  // Clearing the flag also affects a load still under way: when it finishes, on_loaded reads the
  // flag and keeps the banner hidden, unless isAlwaysShowingAd is set.
  banner[index].isAlreadyShowing = false;
  _bannerView[index]->hide();
  hl::Log::info("Banner Hidden: " + num(index));
}

// Hides the banners but leaves isAlreadyShowing set, which is how showBannersForAppOpenAd() knows
// which ones to bring back.
void AdmobAdManager::hideBannerAdsForAppOpen() {
  blackScreen->set_active(true);
  for (std::size_t i = 0; i < _bannerView.size(); ++i)
    if (banner[static_cast<long long>(i)].isAlreadyShowing && _bannerView[static_cast<long long>(i)])
      _bannerView[static_cast<long long>(i)]->hide();
}

// Works from the same flags, so a banner taken down through hideBanner() in the meantime stays
// down.
void AdmobAdManager::showBannersForAppOpenAd() {
  blackScreen->set_active(false);
  for (std::size_t i = 0; i < _bannerView.size(); ++i)
    if (banner[static_cast<long long>(i)].isAlreadyShowing && _bannerView[static_cast<long long>(i)])
      _bannerView[static_cast<long long>(i)]->show();
}

// ---- interstitial ---------------------------------------------------------------------------

void AdmobAdManager::LoadInterstitialAd() {
  if (stopShowingAds || isLoadingIntersitialAd || !adRequestsAllowed()) return;
  hl::Log::info("loading intersitial ad");
  // Stays set after a successful load, until the ad opens, closes or fails to open. It therefore
  // also stops a second load from replacing an ad that is waiting to be shown.
  isLoadingIntersitialAd = true;
  releaseHandle(_interstitialAd);
  applyTestAdRule(interstitialAdID, hl::ads::kSampleInterstitialId);
  hl::Ref<AdmobAdManager> self(this);
  hl::ads::service()->load_interstitial(
      interstitialAdID, hl::ads::AdRequest{},
      [self](std::shared_ptr<hl::ads::InterstitialAd> ad, std::optional<hl::ads::AdError> error) {
        handle(self, "OnInterstitialAdLoaded", [&](AdmobAdManager& m) {
          if (error || !ad) {
            hl::Log::info("interstitial ad failed to load an ad with error : " + error_text(error));
            // No retry is made here. With the flag cleared, the next show attempt finds no ad and
            // starts a new load.
            m.isLoadingIntersitialAd = false;
            return;
          }
          hl::Log::info("Interstitial ad loaded with response : " + ad->response_info().to_string());
          // The comparison matters: releasing the very ad that just arrived would destroy it
          // before it is stored.
          if (m._interstitialAd != ad) m.releaseHandle(m._interstitialAd);
          m._interstitialAd = ad;
          m.RegisterReloadHandler(ad);
        });
        // The manager is gone: nobody will hold this ad.
        if (ad && !self) ad->destroy();
      });
}

void AdmobAdManager::ShowAdmobInterstitialAd() {
  if (stopShowingAds) return;
  start_sequence(showInstersitialAd());
}

hl::Sequence AdmobAdManager::showInstersitialAd() {
  // Opens the request, waits behind the panel and then looks for an ad, so one that finishes
  // loading during the wait can still be shown. Without the panel setting there is no wait and no
  // freeze.
  beginFullScreenRequest(true);
  // Measured in real seconds, because the time scale is 0 by now and game time stands still.
  if (showLoadingAdsPanel) co_await hl::wait_realtime(kLoadingAdWait);
  if (_interstitialAd && _interstitialAd->can_show()) {
    auto ad = _interstitialAd;
    // Both lists are filled before show(), so that a callback raised from inside it finds the ad
    // and can end its request.
    requestCarriers_.push_back(ad.get());
    onScreen_.push_back(ad);
    ad->show();
  } else {
    // The count goes down first, as restoreTimeScale() does nothing while a request is open.
    // adClosed() then puts the panel away.
    endFullScreenRequest();
    restoreTimeScale();
    LoadInterstitialAd();
    adClosed();
  }
}

void AdmobAdManager::RegisterReloadHandler(const std::shared_ptr<hl::ads::InterstitialAd>& ad) {
  hl::Ref<AdmobAdManager> self(this);
  std::weak_ptr<hl::ads::InterstitialAd> weak = ad;
  ad->on_opened = [self] {
    handle(self, "OnInterstitialAdFullScreenContentOpened", [](AdmobAdManager& m) {
      m.wentToBackground = false;
      m.isLoadingIntersitialAd = false;
      hl::Log::info("Intersitial ad opened");
    });
  };
  ad->on_closed = [self, weak] {
    handle(self, "OnInterstitialAdFullScreenContentClosed", [&](AdmobAdManager& m) {
      // The ad leaves the screen list and its request ends before adClosed() reads the count. The
      // loading flag is cleared before LoadInterstitialAd(), which would otherwise return at once.
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._interstitialAd);
        m.releaseRequestOf(a.get());
      }
      m.isLoadingIntersitialAd = false;
      m.adClosed();
      m.LoadInterstitialAd();
      hl::Log::info("intersitial ad closed");
    });
  };
  // Cleans up as a close does, because the request was opened before show() and has to end here
  // too. Otherwise the count would stay up and the game frozen.
  ad->on_failed_to_open = [self, weak](const hl::ads::AdError&) {
    handle(self, "OnInterstitialAdFullScreenContentFailed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._interstitialAd);
        m.releaseRequestOf(a.get());
      }
      m.isLoadingIntersitialAd = false;
      m.adClosed();
      hl::Log::info("fail To load");
      m.LoadInterstitialAd();
      hl::Log::info("intersitial ad fail to load");
    });
  };
}

// ---- app-open -------------------------------------------------------------------------------

void AdmobAdManager::LoadAppOpenAd() {
  if (stopShowingAds || !adRequestsAllowed()) return;
  // The held ad is let go before the request, so appOpenAd is empty until a load succeeds.
  releaseHandle(appOpenAd);
  applyTestAdRule(appOpenAdID, hl::ads::kSampleAppOpenId);
  hl::Ref<AdmobAdManager> self(this);
  hl::ads::service()->load_app_open(
      appOpenAdID, hl::ads::AdRequest{},
      [self](std::shared_ptr<hl::ads::AppOpenAd> ad, std::optional<hl::ads::AdError> error) {
        handle(self, "OnAppOpenAdLoaded", [&](AdmobAdManager& m) {
          // A failed load leaves things as they are. The next showAdmobAppOpenAd() finds no usable
          // ad and asks for one.
          if (error || !ad) return;
          // Loads may overlap: a later result replaces an earlier one, which is released.
          if (m.appOpenAd != ad) m.releaseHandle(m.appOpenAd);
          m.appOpenAd = ad;
          m.RegisterEventHandlers(ad);
        });
        if (ad && !self) ad->destroy();
      });
}

void AdmobAdManager::on_application_pause(bool paused) {
  if (stopShowingAds || !showAppOpenAd) return;
  if (paused) {
    wentToBackground = true;
  } else {
    // Cancelling first leaves one pending check when the app is paused and resumed twice in quick
    // succession.
    cancel_invoke("DelayInAppOpen");
    invoke("DelayInAppOpen", kAppOpenCheckDelay);
  }
}

void AdmobAdManager::DelayInAppOpen() {
  // Tested after the delay and not at the resume: if a full-screen ad closed in between, its
  // handler has cleared the flag and no app-open ad follows.
  if (wentToBackground) showAdmobAppOpenAd();
}

// Takes no part in the request count or the time scale. The black screen goes up before the ad,
// and the close or failure handler takes it down.
void AdmobAdManager::showAdmobAppOpenAd() {
  if (stopShowingAds) return;
  if (appOpenAd && appOpenAd->can_show()) {
    blackScreen->set_active(true);
    // A local copy keeps the ad alive through show(), even if a callback replaces the member
    // meanwhile.
    auto ad = appOpenAd;
    onScreen_.push_back(ad);
    ad->show();
  } else {
    LoadAppOpenAd();
    hl::Log::info("App open ad is not ready yet.");
  }
}

void AdmobAdManager::RegisterEventHandlers(const std::shared_ptr<hl::ads::AppOpenAd>& ad) {
  hl::Ref<AdmobAdManager> self(this);
  std::weak_ptr<hl::ads::AppOpenAd> weak = ad;
  ad->on_opened = [self] {
    handle(self, "OnAppOpenAdFullScreenContentOpened", [](AdmobAdManager& m) {
      // Banners are hidden once the ad has really opened, so a failed opening leaves them in
      // place.
      m.hideBannerAdsForAppOpen();
      hl::Log::info("App open ad full screen content opened.");
    });
  };
  ad->on_closed = [self, weak] {
    handle(self, "OnAppOpenAdFullScreenContentClosed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) m.shownAdEnded(a, m.appOpenAd);
      m.blackScreen->set_active(false);
      m.showBannersForAppOpenAd();
      hl::Log::info("App open ad full screen content closed.");
      // Cleared so that a check still pending from the resume does not open another app-open ad.
      m.wentToBackground = false;
      m.LoadAppOpenAd();
    });
  };
  // The black screen was raised before show(), so it has to come down here as well. The banners
  // need nothing, as they are hidden by on_opened.
  ad->on_failed_to_open = [self, weak](const hl::ads::AdError& error) {
    handle(self, "OnAppOpenAdFullScreenContentFailed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) m.shownAdEnded(a, m.appOpenAd);
      m.LoadAppOpenAd();
      m.blackScreen->set_active(false);
      hl::Log::info("App open ad failed to open full screen content with error : " + error.to_string());
    });
  };
}

// ---- rewarded -------------------------------------------------------------------------------

void AdmobAdManager::LoadRewardedAd() {
  if (stopShowingAds || !wantToShowVideoAd || !adRequestsAllowed()) return;
  applyTestAdRule(rewardedVideoID, hl::ads::kSampleRewardedId);
  releaseHandle(_rewardedAd);
  hl::Log::info("Loading the rewarded ad.");
  // Does not block another call to this function. showVideoAd() reads it to avoid starting a load
  // while one is on its way.
  rewardedLoading_ = true;
  hl::Ref<AdmobAdManager> self(this);
  hl::ads::service()->load_rewarded(
      rewardedVideoID, hl::ads::AdRequest{},
      [self](std::shared_ptr<hl::ads::RewardedAd> ad, std::optional<hl::ads::AdError> error) {
        handle(self, "OnRewardedAdLoaded", [&](AdmobAdManager& m) {
          m.rewardedLoading_ = false;
          if (error || !ad) {
            hl::Log::error("Rewarded ad failed to load an ad with error : " + error_text(error));
            return;
          }
          hl::Log::info("Rewarded ad loaded with response : " + ad->response_info().to_string());
          // A result from an overlapping load replaces the ad held so far, which is released
          // unless it is the same one.
          if (m._rewardedAd != ad) m.releaseHandle(m._rewardedAd);
          m._rewardedAd = ad;
          m.RegisterVideoAdEventHandlers(ad);
        });
        if (ad && !self) ad->destroy();
      });
}

void AdmobAdManager::ShowRewardedVideoAd() {
  if (stopShowingAds || !wantToShowVideoAd) return;
  start_sequence(showVideoAd());
}

hl::Sequence AdmobAdManager::showVideoAd() {
  // Passes false, so the game is frozen for the wait but the loading panel is not switched on.
  beginFullScreenRequest(false);
  if (showLoadingAdsPanel) co_await hl::wait_realtime(kLoadingAdWait);
  if (_rewardedAd && _rewardedAd->can_show()) {
    auto ad = _rewardedAd;
    requestCarriers_.push_back(ad.get());
    onScreen_.push_back(ad);
    hl::Ref<AdmobAdManager> self(this);
    // The reward callback just logs. The request stays open until the ad closes or fails to open,
    // so the game remains frozen while the ad is up.
    ad->show([self](const hl::ads::Reward& reward) {
      handle(self, "OnUserEarnedReward", [&](AdmobAdManager& m) {
        m.gotReward();
        hl::Log::info("Rewarded ad rewarded the user. Type: " + reward.type +
                      ", amount: " + amount_text(reward.amount) + ".");
      });
    });
  } else {
    // This request raised no panel, so restoring the time scale is enough and adClosed() is not
    // needed.
    endFullScreenRequest();
    restoreTimeScale();
    // Without this, one failed load would leave the format without ads for the rest of the run.
    if (!rewardedLoading_) LoadRewardedAd();
  }
}

void AdmobAdManager::RegisterVideoAdEventHandlers(const std::shared_ptr<hl::ads::RewardedAd>& ad) {
  hl::Ref<AdmobAdManager> self(this);
  std::weak_ptr<hl::ads::RewardedAd> weak = ad;
  ad->on_paid = [self](const hl::ads::AdValue& value) {
    handle(self, "OnRewardedAdPaid", [&](AdmobAdManager&) {
      hl::Log::info("Rewarded ad paid " + std::to_string(value.value) + " " + value.currency_code + ".");
    });
  };
  ad->on_impression_recorded = [self] {
    handle(self, "OnRewardedAdImpressionRecorded",
           [](AdmobAdManager&) { hl::Log::info("Rewarded ad recorded an impression."); });
  };
  ad->on_clicked = [self] {
    handle(self, "OnRewardedAdClicked", [](AdmobAdManager&) { hl::Log::info("Rewarded ad was clicked."); });
  };
  ad->on_opened = [self] {
    handle(self, "OnRewardedAdFullScreenContentOpened",
           [](AdmobAdManager&) { hl::Log::info("Rewarded ad full screen content opened."); });
  };
  ad->on_closed = [self, weak] {
    handle(self, "OnRewardedAdFullScreenContentClosed", [&](AdmobAdManager& m) {
      // A null lock means the ad is already gone; the steps after this block still put the game
      // back in order.
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._rewardedAd);
        m.releaseRequestOf(a.get());
      }
      m.adClosed();
      hl::Log::info("Rewarded ad full screen content closed.");
      m.LoadRewardedAd();
    });
  };
  ad->on_failed_to_open = [self, weak](const hl::ads::AdError& error) {
    handle(self, "OnRewardedAdFullScreenContentFailed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._rewardedAd);
        m.releaseRequestOf(a.get());
      }
      m.adClosed();
      // Comes after the request was released, because it restores the time scale itself and that
      // waits for the count to reach zero.
      m.failToLoadAd();
      hl::Log::error("Rewarded ad failed to open full screen content with error : " + error.to_string());
      m.LoadRewardedAd();
    });
  };
}

// ---- rewarded interstitial ------------------------------------------------------------------

void AdmobAdManager::LoadRewardedInterstitialAd() {
  if (!wantToShowRewardedInterstitialAd || !adRequestsAllowed()) return;
  applyTestAdRule(RewardeInterstitialAdID, hl::ads::kSampleRewardedInterstitialId);
  // Returns while a load is running or a loaded ad can still be shown. A loaded ad that can no
  // longer be shown falls through and is replaced.
  if (isLoadingRewardedINtersitialAd ||
      (isLoadedRewardedIntersitialAd && _rewardedInterstitialAd && _rewardedInterstitialAd->can_show()))
    return;
  isLoadedRewardedIntersitialAd = false;
  releaseHandle(_rewardedInterstitialAd);
  isLoadingRewardedINtersitialAd = true;
  hl::Log::info("Loading the rewarded interstitial ad.");
  hl::ads::AdRequest request;
  request.keywords.emplace_back(kRewardedInterstitialKeyword);
  hl::Ref<AdmobAdManager> self(this);
  hl::ads::service()->load_rewarded_interstitial(
      RewardeInterstitialAdID, request,
      [self](std::shared_ptr<hl::ads::RewardedInterstitialAd> ad, std::optional<hl::ads::AdError> error) {
        handle(self, "OnRewardedInterstitialAdLoaded", [&](AdmobAdManager& m) {
          if (error || !ad) {
            hl::Log::error("rewarded interstitial ad failed to load an ad with error : " + error_text(error));
            // Both flags go down, so the next call passes the test above and loads again.
            m.isLoadingRewardedINtersitialAd = false;
            m.isLoadedRewardedIntersitialAd = false;
            return;
          }
          hl::Log::info("Rewarded interstitial ad loaded with response : " + ad->response_info().to_string());
          if (m._rewardedInterstitialAd != ad) m.releaseHandle(m._rewardedInterstitialAd);
          m._rewardedInterstitialAd = ad;
          m.isLoadingRewardedINtersitialAd = false;
          m.isLoadedRewardedIntersitialAd = true;
          m.RegisterEventHandlers(ad);
        });
        if (ad && !self) ad->destroy();
      });
}

void AdmobAdManager::ShowRewardedInterstitialAd() {
  if (stopShowingAds) return;
  start_sequence(rewardedIntersitial());
}

hl::Sequence AdmobAdManager::rewardedIntersitial() {
  // Same course as the interstitial, with the panel up. The difference lies in the reward
  // callback, which may end the request before the ad closes, and in the delayed reload when no ad
  // is ready.
  beginFullScreenRequest(true);
  if (showLoadingAdsPanel) co_await hl::wait_realtime(kLoadingAdWait);
  if (_rewardedInterstitialAd && _rewardedInterstitialAd->can_show()) {
    auto ad = _rewardedInterstitialAd;
    requestCarriers_.push_back(ad.get());
    onScreen_.push_back(ad);
    hl::Ref<AdmobAdManager> self(this);
    // Used as a key for releaseRequestOf(). Capturing the shared pointer instead would let the
    // ad's own callback keep it alive.
    const hl::ads::FullScreenAd* carrier = ad.get();
    ad->show([self, carrier](const hl::ads::Reward& reward) {
      handle(self, "OnUserEarnedReward", [&](AdmobAdManager& m) {
        hl::Log::info("Rewarded interstitial ad rewarded the user. Type: " + reward.type +
                      ", amount: " + amount_text(reward.amount) + ".");
        m.isLoadedRewardedIntersitialAd = false;
        m.gotReward();
        // Has to come before rewardGarented(), which restores the time scale and can do so once no
        // request is left.
        m.releaseRequestOf(carrier);
        m.rewardGarented();
      });
    });
  } else {
    // The count only grows; it stops at the top of its range instead of wrapping.
    if (retryAttemptRewarded < std::numeric_limits<std::int32_t>::max()) ++retryAttemptRewarded;
    endFullScreenRequest();
    adClosed();
    // Shown after adClosed() has dealt with the loading panel, so the failure panel replaces it.
    failToLoadAd();
    // The first miss waits 2^1 = 2 s, the third 8 s, and from the sixth on the wait stays at 2^6 =
    // 64 s.
    double delay = std::pow(2.0, std::min(kMaxBackoffPower, retryAttemptRewarded));
    invoke("LoadRewardedInterstitialAd", delay);
  }
}

void AdmobAdManager::RegisterEventHandlers(const std::shared_ptr<hl::ads::RewardedInterstitialAd>& ad) {
  hl::Ref<AdmobAdManager> self(this);
  std::weak_ptr<hl::ads::RewardedInterstitialAd> weak = ad;
  const hl::ads::FullScreenAd* carrier = ad.get();
  ad->on_paid = [self](const hl::ads::AdValue& value) {
    handle(self, "OnRewardedInterstitialAdPaid", [&](AdmobAdManager& m) {
      m.wentToBackground = false;
      hl::Log::info("Rewarded interstitial ad paid " + std::to_string(value.value) + " " +
                    value.currency_code + ".");
    });
  };
  ad->on_impression_recorded = [self, carrier] {
    handle(self, "OnRewardedInterstitialAdImpressionRecorded", [&](AdmobAdManager& m) {
      // The game runs again while the ad is still on screen.
      m.releaseRequestOf(carrier);
      // Lets the game run if no other request is open. When the ad closes later, its request is
      // already gone from the list and the count is left alone.
      m.restoreTimeScale();
      m.wentToBackground = false;
      hl::Log::info("Rewarded interstitial ad recorded an impression.");
    });
  };
  ad->on_clicked = [self] {
    handle(self, "OnRewardedInterstitialAdClicked",
           [](AdmobAdManager&) { hl::Log::info("Rewarded interstitial ad was clicked."); });
  };
  ad->on_opened = [self] {
    handle(self, "OnRewardedInterstitialAdFullScreenContentOpened", [](AdmobAdManager& m) {
      m.wentToBackground = false;
      hl::Log::info("Rewarded interstitial ad full screen content opened.");
    });
  };
  ad->on_closed = [self, weak] {
    handle(self, "OnRewardedInterstitialAdFullScreenContentClosed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._rewardedInterstitialAd);
        m.releaseRequestOf(a.get());
      }
      m.adClosed();
      m.rewardGarented();
      hl::Log::info("Rewarded interstitial ad full screen content closed.");
      // No load starts here, unlike after an interstitial. With the flag down, the next
      // LoadRewardedInterstitialAd() is free to fetch a new ad.
      m.isLoadedRewardedIntersitialAd = false;
    });
  };
  ad->on_failed_to_open = [self, weak](const hl::ads::AdError& error) {
    handle(self, "OnRewardedInterstitialAdFullScreenContentFailed", [&](AdmobAdManager& m) {
      if (auto a = weak.lock()) {
        m.shownAdEnded(a, m._rewardedInterstitialAd);
        m.releaseRequestOf(a.get());
      }
      m.adClosed();
      m.failToLoadAd();
      // Leaves no load marked as running, so the next load request is not turned away.
      m.isLoadingRewardedINtersitialAd = false;
      hl::Log::error("Rewarded interstitial ad failed to open full screen content with error : " +
                     error.to_string());
    });
  };
}

// ---- both reward formats --------------------------------------------------------------------

void AdmobAdManager::Show_RewardedVideoAd_RewardedIntersitialAd() {
  // The rewarded ad is preferred and the rewarded interstitial is the fallback. If neither can be
  // shown, nothing happens: no request is opened and no panel appears.
  if (_rewardedAd && _rewardedAd->can_show())
    ShowRewardedVideoAd();
  else if (_rewardedInterstitialAd && _rewardedInterstitialAd->can_show())
    ShowRewardedInterstitialAd();
}

// Writes a log line and changes no balance or other state.
void AdmobAdManager::gotReward() { hl::Log::info("Rewarding User"); }

// Restores the time scale, if no request is open, and switches both result panels together so that
// one replaces the other.
void AdmobAdManager::rewardGarented() {
  restoreTimeScale();
  rewardGarentedPanel->set_active(true);
  failToLoadAdPanel->set_active(false);
}

// The mirror image of rewardGarented(): the same time-scale step, with the two panels the other
// way round.
void AdmobAdManager::failToLoadAd() {
  restoreTimeScale();
  rewardGarentedPanel->set_active(false);
  failToLoadAdPanel->set_active(true);
}

// ---- registration ---------------------------------------------------------------------------

HAULAGE_REGISTER(AdmobAdManager, t) {
  t.static_field("instance", &AdmobAdManager::instance);
  t.field("blackScreen", &AdmobAdManager::blackScreen)
      .field("loadingAdPanel", &AdmobAdManager::loadingAdPanel);
  t.field("rewardGarentedPanel", &AdmobAdManager::rewardGarentedPanel);
  t.field("failToLoadAdPanel", &AdmobAdManager::failToLoadAdPanel);
  t.field("ShowTestAds", &AdmobAdManager::ShowTestAds)
      .field("showLoadingAdsPanel", &AdmobAdManager::showLoadingAdsPanel);
  t.field("stopShowingAds", &AdmobAdManager::stopShowingAds);
  // Describes one entry of the banner list; isAlreadyShowing and bannerLoaded are also changed by
  // the code while it runs.
  t.records("banner", &AdmobAdManager::banner, [](hl::RecordBuilder<bannerView>& r) {
    r.field("BannerId", &bannerView::BannerId);
    r.field("BannerPosition", &bannerView::BannerPosition).field("adSize", &bannerView::adSize);
    r.field("isAlwaysShowingAd", &bannerView::isAlwaysShowingAd);
    r.field("isAlreadyShowing", &bannerView::isAlreadyShowing)
        .field("bannerLoaded", &bannerView::bannerLoaded);
  });
  t.field("interstitialAdID", &AdmobAdManager::interstitialAdID);
  t.field("RewardeInterstitialAdID", &AdmobAdManager::RewardeInterstitialAdID);
  t.field("wantToShowRewardedInterstitialAd", &AdmobAdManager::wantToShowRewardedInterstitialAd);
  t.field("rewardedVideoID", &AdmobAdManager::rewardedVideoID);
  t.field("wantToShowVideoAd", &AdmobAdManager::wantToShowVideoAd);
  t.field("appOpenAdID", &AdmobAdManager::appOpenAdID).field("showAppOpenAd", &AdmobAdManager::showAppOpenAd);
  // Kept by the code; scenarios read them.
  t.field("isLoadingIntersitialAd", &AdmobAdManager::isLoadingIntersitialAd);
  t.field("wentToBackground", &AdmobAdManager::wentToBackground);
  t.field("isLoadingRewardedINtersitialAd", &AdmobAdManager::isLoadingRewardedINtersitialAd);
  t.field("isLoadedRewardedIntersitialAd", &AdmobAdManager::isLoadedRewardedIntersitialAd);
  t.field("retryAttemptRewarded", &AdmobAdManager::retryAttemptRewarded);
  t.field("currentTimeScale", &AdmobAdManager::currentTimeScale);

  // The invoke() calls above name DelayInAppOpen and LoadRewardedInterstitialAd by text, so a
  // rename has to change those strings and the ones here together.
  t.method("InitAds", &AdmobAdManager::InitAds);
  t.method("showBannerAd", &AdmobAdManager::showBannerAd).method("hideBanner", &AdmobAdManager::hideBanner);
  t.method("hideBannerAdsForAppOpen", &AdmobAdManager::hideBannerAdsForAppOpen);
  t.method("showBannersForAppOpenAd", &AdmobAdManager::showBannersForAppOpenAd);
  t.method("LoadInterstitialAd", &AdmobAdManager::LoadInterstitialAd);
  t.method("ShowAdmobInterstitialAd", &AdmobAdManager::ShowAdmobInterstitialAd);
  t.method("LoadAppOpenAd", &AdmobAdManager::LoadAppOpenAd);
  t.method("showAdmobAppOpenAd", &AdmobAdManager::showAdmobAppOpenAd);
  t.method("DelayInAppOpen", &AdmobAdManager::DelayInAppOpen);
  t.method("LoadRewardedAd", &AdmobAdManager::LoadRewardedAd);
  t.method("ShowRewardedVideoAd", &AdmobAdManager::ShowRewardedVideoAd);
  t.method("LoadRewardedInterstitialAd", &AdmobAdManager::LoadRewardedInterstitialAd);
  t.method("ShowRewardedInterstitialAd", &AdmobAdManager::ShowRewardedInterstitialAd);
  t.method("Show_RewardedVideoAd_RewardedIntersitialAd",
           &AdmobAdManager::Show_RewardedVideoAd_RewardedIntersitialAd);
}

}  // namespace haulage
