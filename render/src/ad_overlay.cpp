#include "ad_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "hl/consent_service.h"
#include "hl/sandbox.h"
#include "ui_fill.h"

namespace hl {

// Forwards every request to the installed service and keeps an eye on the banners it hands out.
class AdOverlay::Tracker : public ads::AdService {
 public:
  explicit Tracker(ads::AdService& inner) : inner_(inner) {}
  void initialize(std::function<void(const ads::InitializationStatus&)> on_complete) override {
    inner_.initialize(std::move(on_complete));
  }
  std::shared_ptr<ads::BannerView> create_banner(const std::string& id, ads::AdSize size,
                                                 ads::AdPosition position) override {
    auto banner = inner_.create_banner(id, size, position);
    std::erase_if(banners, [](const auto& w) { return w.expired(); });
    banners.push_back(banner);
    return banner;
  }
  void load_interstitial(const std::string& id, const ads::AdRequest& r,
                         ads::LoadCallback<ads::InterstitialAd> done) override {
    inner_.load_interstitial(id, r, std::move(done));
  }
  void load_app_open(const std::string& id, const ads::AdRequest& r,
                     ads::LoadCallback<ads::AppOpenAd> done) override {
    inner_.load_app_open(id, r, std::move(done));
  }
  void load_rewarded(const std::string& id, const ads::AdRequest& r,
                     ads::LoadCallback<ads::RewardedAd> done) override {
    inner_.load_rewarded(id, r, std::move(done));
  }
  void load_rewarded_interstitial(const std::string& id, const ads::AdRequest& r,
                                  ads::LoadCallback<ads::RewardedInterstitialAd> done) override {
    inner_.load_rewarded_interstitial(id, r, std::move(done));
  }
  [[nodiscard]] ads::AdSize current_orientation_anchored_adaptive_size(int width) const override {
    return inner_.current_orientation_anchored_adaptive_size(width);
  }
  [[nodiscard]] ads::SandboxAdService* sandbox() const {
    return dynamic_cast<ads::SandboxAdService*>(&inner_);
  }
  std::vector<std::weak_ptr<ads::BannerView>> banners;

 private:
  ads::AdService& inner_;
};

namespace {

constexpr ads::AdFormat kFullScreen[] = {ads::AdFormat::interstitial, ads::AdFormat::app_open,
                                         ads::AdFormat::rewarded, ads::AdFormat::rewarded_interstitial};

bool inside(glm::vec2 p, glm::vec2 lo, glm::vec2 hi) {
  return p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y;
}

void centred(ImDrawList& dl, ImFont* font, float size, glm::vec2 centre, ImU32 colour, const char* text) {
  ImVec2 e = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
  dl.AddText(font, size, ImVec2(centre.x - e.x * 0.5f, centre.y - e.y * 0.5f), colour, text);
}

}  // namespace

AdOverlay::AdOverlay(AdOverlaySettings settings) : s_(settings) {}

AdOverlay::~AdOverlay() {
  // Leave no service behind that points into a tracker about to go.
  if (tracker_ && ads::service() == tracker_.get()) ads::install(nullptr);
}

void AdOverlay::attach() {
  if (tracker_) return;
  ads::AdService* current = ads::service();
  if (!current) return;
  tracker_ = std::make_unique<Tracker>(*current);
  ads::install(tracker_.get());
}

std::optional<ads::AdFormat> AdOverlay::full_screen() const {
  ads::SandboxAdService* s = tracker_ ? tracker_->sandbox() : nullptr;
  if (!s || s->ads_on_screen() == 0) return std::nullopt;
  for (ads::AdFormat f : kFullScreen)
    if (s->on_screen(f)) return f;
  return std::nullopt;
}

bool AdOverlay::active() const {
  auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
  return full_screen().has_value() || (consent && consent->form_on_screen());
}

bool AdOverlay::reward_ready(double now) const { return now - shown_at_ >= s_.reward_countdown; }

std::optional<PlayerInput> AdOverlay::press(glm::vec2 p, double now) const {
  if (auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
      consent && consent->form_on_screen()) {
    if (inside(p, accept_.lo, accept_.hi)) return input::ConsentAnswer{true};
    if (inside(p, decline_.lo, decline_.hi)) return input::ConsentAnswer{false};
    return std::nullopt;
  }
  auto f = full_screen();
  if (!f) return std::nullopt;
  if (ads::is_reward_format(*f) && !reward_ready(now))
    return std::nullopt;  // no way out before the countdown ends
  if (inside(p, close_.lo, close_.hi)) return input::CloseAd{*f};
  return std::nullopt;
}

void AdOverlay::draw(ImDrawList& dl, ImFont* font, glm::vec2 screen, double now) {
  ads::SandboxAdService* sandbox = tracker_ ? tracker_->sandbox() : nullptr;
  if (sandbox) {
    // Banners, in density-independent pixels of the sandbox's landscape screen.
    const auto& st = sandbox->settings();
    float dp = screen.x / static_cast<float>(std::max(st.screen_width, 1));
    for (const auto& weak : tracker_->banners) {
      auto b = weak.lock();
      if (!b || !ads::SandboxAdService::visible(*b)) continue;
      ads::AdSize size = b->size();
      glm::vec2 px(size.width > 0 ? static_cast<float>(size.width) * dp : screen.x,
                   static_cast<float>(size.height) * dp);
      px = glm::min(px, screen);
      glm::vec2 lo(0.0f);
      using P = ads::AdPosition;
      switch (b->position()) {
        case P::Top:
          lo = {(screen.x - px.x) * 0.5f, 0.0f};
          break;
        case P::Bottom:
          lo = {(screen.x - px.x) * 0.5f, screen.y - px.y};
          break;
        case P::TopLeft:
          lo = {0.0f, 0.0f};
          break;
        case P::TopRight:
          lo = {screen.x - px.x, 0.0f};
          break;
        case P::BottomLeft:
          lo = {0.0f, screen.y - px.y};
          break;
        case P::BottomRight:
          lo = {screen.x - px.x, screen.y - px.y};
          break;
        case P::Center:
          lo = (screen - px) * 0.5f;
          break;
      }
      glm::vec2 hi = lo + px;
      dl.AddRectFilled(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(250, 250, 252, 240));
      dl.AddRect(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(60, 120, 220, 255), 0.0f, 0, 2.0f);
      float text = std::min(px.y * 0.4f, 28.0f);
      centred(dl, font, text, (lo + hi) * 0.5f, IM_COL32(40, 60, 110, 255),
              "Test Ad  \xC2\xB7  sample banner");
    }
  }

  auto f = full_screen();
  if (f != showing_) {
    showing_ = f;
    shown_at_ = now;
  }
  if (f) {
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(18, 22, 34, 255));
    const char* kind = *f == ads::AdFormat::interstitial ? "Interstitial"
                       : *f == ads::AdFormat::app_open   ? "App open"
                       : *f == ads::AdFormat::rewarded   ? "Rewarded video"
                                                         : "Rewarded interstitial";
    // The sample creative: a bright card with the network's test label.
    glm::vec2 a = screen * glm::vec2(0.2f, 0.2f), z = screen * glm::vec2(0.8f, 0.8f);
    dl.AddRectFilledMultiColor(ImVec2(a.x, a.y), ImVec2(z.x, z.y), IM_COL32(40, 110, 230, 255),
                               IM_COL32(120, 60, 200, 255), IM_COL32(230, 80, 120, 255),
                               IM_COL32(250, 170, 50, 255));
    centred(dl, font, screen.y * 0.09f, screen * glm::vec2(0.5f, 0.38f), IM_COL32(255, 255, 255, 255),
            "Test Ad");
    centred(dl, font, screen.y * 0.05f, screen * glm::vec2(0.5f, 0.52f), IM_COL32(255, 255, 255, 220), kind);
    float side = s_.close_size * screen.y;
    glm::vec2 hi(screen.x - side * 0.4f, side * 1.4f);
    glm::vec2 lo = hi - glm::vec2(side);
    close_ = {lo / screen, hi / screen};
    if (ads::is_reward_format(*f) && !reward_ready(now)) {
      int left = static_cast<int>(std::ceil(s_.reward_countdown - (now - shown_at_)));
      char line[64];
      std::snprintf(line, sizeof line, "Reward in %d", left);
      centred(dl, font, screen.y * 0.045f, screen * glm::vec2(0.5f, 0.66f), IM_COL32(255, 210, 80, 255),
              line);
      close_ = {};
    } else {
      fill_rounded(dl, ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(255, 255, 255, 230), side * 0.2f);
      centred(dl, font, side * 0.7f, (lo + hi) * 0.5f, IM_COL32(20, 20, 30, 255), "X");
      if (ads::is_reward_format(*f))
        centred(dl, font, screen.y * 0.045f, screen * glm::vec2(0.5f, 0.66f), IM_COL32(120, 230, 120, 255),
                "Reward earned: close the ad");
    }
  }

  if (auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
      consent && consent->form_on_screen()) {
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(0, 0, 0, 150));
    glm::vec2 lo = screen * glm::vec2(0.25f, 0.22f), hi = screen * glm::vec2(0.75f, 0.78f);
    fill_rounded(dl, ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(250, 250, 250, 255), screen.y * 0.02f);
    centred(dl, font, screen.y * 0.055f, screen * glm::vec2(0.5f, 0.32f), IM_COL32(20, 20, 30, 255),
            "Your privacy");
    centred(dl, font, screen.y * 0.03f, screen * glm::vec2(0.5f, 0.43f), IM_COL32(60, 60, 70, 255),
            "This app asks for your consent to use your data");
    centred(dl, font, screen.y * 0.03f, screen * glm::vec2(0.5f, 0.48f), IM_COL32(60, 60, 70, 255),
            "to show you personalised ads.");
    accept_ = {{0.3f, 0.58f}, {0.48f, 0.68f}};
    decline_ = {{0.52f, 0.58f}, {0.7f, 0.68f}};
    auto button = [&](const Button& b, ImU32 fill, ImU32 ink, const char* text) {
      glm::vec2 a = b.lo * screen, z = b.hi * screen;
      fill_rounded(dl, ImVec2(a.x, a.y), ImVec2(z.x, z.y), fill, screen.y * 0.015f);
      centred(dl, font, screen.y * 0.035f, (a + z) * 0.5f, ink, text);
    };
    button(accept_, IM_COL32(30, 110, 230, 255), IM_COL32(255, 255, 255, 255), "Consent");
    button(decline_, IM_COL32(225, 228, 235, 255), IM_COL32(30, 30, 40, 255), "Do not consent");
  }
}

}  // namespace hl
