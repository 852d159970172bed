/*
 * Draws a sandbox ad service's banners and full-screen samples, and a sandbox consent form, over
 * the game, and turns presses on them into player inputs. A wrapper placed around the installed ad
 * service records the banners it creates, while full-screen ads and the form are looked up afresh
 * from the services at each query. Drawing also stores the button rectangles and the time the
 * current ad came up, and press handling reads both, so a press is judged against the last frame
 * drawn. Stored buttons are in screen fractions, layout is in dp, and values become pixels only
 * when handed to ImGui.
 */
#include "ad_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "hl/consent_service.h"
#include "hl/sandbox.h"
#include "ui_fill.h"
#include "ui_text.h"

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
    // Dead entries are dropped whenever a banner is created, so the list doesn't grow with each
    // banner the game has let go.
    std::erase_if(banners, [](const auto& w) { return w.expired(); });
    banners.push_back(banner);
    return banner;
  }
  // Loads pass straight through with nothing recorded: a full-screen ad is found later by asking
  // the sandbox what is on screen.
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
    // Null when the wrapped service is some other kind; then no banner is drawn and no full-screen
    // ad is reported.
    return dynamic_cast<ads::SandboxAdService*>(&inner_);
  }
  // Weak, so that being tracked doesn't keep a banner alive after its owners release it.
  std::vector<std::weak_ptr<ads::BannerView>> banners;

 private:
  // Held by reference, so the wrapped service must outlive the tracker.
  ads::AdService& inner_;
};

namespace {

// The order is a priority: full_screen() returns the first of these found on screen.
constexpr ads::AdFormat kFullScreen[] = {ads::AdFormat::interstitial, ads::AdFormat::app_open,
                                         ads::AdFormat::rewarded, ads::AdFormat::rewarded_interstitial};

// Edges count as inside.
bool inside(glm::vec2 p, glm::vec2 lo, glm::vec2 hi) {
  return p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y;
}

}  // namespace

AdOverlay::AdOverlay(AdOverlaySettings settings) : s_(settings) {}

AdOverlay::~AdOverlay() {
  // Leave no service behind that points into a tracker about to go.
  if (tracker_ && ads::service() == tracker_.get()) ads::install(nullptr);
}

void AdOverlay::attach() {
  // A second call must not wrap the tracker in another one. With no service installed nothing is
  // kept, so a later call can still attach.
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
  // The cast gives null both for no service and for one that isn't the sandbox's, and either way
  // no form is reported.
  auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
  return full_screen().has_value() || (consent && consent->form_on_screen());
}

std::optional<Box> AdOverlay::way_on() const {
  auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
  // The form wins over an ad, matching press() and the drawing order.
  const Button& b = consent && consent->form_on_screen() ? accept_ : close_;
  // A button of no width means there is nothing to tap: close_ is emptied during a countdown, and
  // all buttons start out empty.
  if (!active() || b.hi.x <= b.lo.x) return std::nullopt;
  return Box{b.lo, b.hi};
}

bool AdOverlay::reward_ready(double now) const { return now - shown_at_ >= s_.reward_countdown; }

std::optional<PlayerInput> AdOverlay::press(glm::vec2 p, double now) const {
  // While the form is up it takes every press: one that misses both buttons returns nothing and
  // never reaches an ad beneath.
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
  // Only reports the wish to close; the ad stays up until the caller acts on it.
  if (inside(p, close_.lo, close_.hi)) return input::CloseAd{*f};
  return std::nullopt;
}

// Paints back to front: banners, then the full-screen ad, then the consent form.
void AdOverlay::draw(ImDrawList& dl, const ImFont& font, const Display& display, double now) {
  const float dp = display.pixels_per_dp;
  const glm::vec2 screen = display.pixels;
  // Text fitted in a box given in dp.
  auto text_in = [&](const Box& box, float size_dp, ImU32 colour, const char* text) {
    draw_text_in(dl, font, text, box.lo * dp, box.hi * dp, size_dp * dp, colour);
  };
  ads::SandboxAdService* sandbox = tracker_ ? tracker_->sandbox() : nullptr;
  if (sandbox) {
    // Banners in their slots, measured in dp as the game's layout is.
    for (const auto& weak : tracker_->banners) {
      auto b = weak.lock();
      if (!b || !ads::SandboxAdService::visible(*b)) continue;
      const Box box = banner_box(b->size(), b->position(), display);
      const glm::vec2 lo = box.lo * dp, hi = box.hi * dp;
      dl.AddRectFilled(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(250, 250, 252, 240));
      dl.AddRect(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), IM_COL32(60, 120, 220, 255), 0.0f, 0, 2.0f);
      const glm::vec2 pad(8.0f, 4.0f);
      // The text takes 0.4 of the strip's height, up to 18 dp: a 30 dp strip gets 12, a 50 dp
      // strip 18 rather than 20.
      text_in({box.lo + pad, box.hi - pad}, std::min(box.size().y * 0.4f, 18.0f), IM_COL32(40, 60, 110, 255),
              "Test Ad  \xC2\xB7  sample banner");
    }
  }

  auto f = full_screen();
  // A change of format, or to or from none, restarts the clock that reward_ready() measures from.
  if (f != showing_) {
    showing_ = f;
    shown_at_ = now;
  }
  const Box safe = display.safe();
  // A band across the middle of the safe area, `from` to `to` of its height down, in dp.
  auto band = [&](float from, float to, float side = 0.22f) {
    // With a safe area 800 by 400 dp at the origin, band(0.28, 0.46) spans x 176 to 624 and y 112
    // to 184.
    const glm::vec2 size = safe.size();
    return Box{safe.lo + glm::vec2(size.x * side, size.y * from),
               safe.lo + glm::vec2(size.x * (1.0f - side), size.y * to)};
  };
  if (f) {
    // Opaque and over the whole screen, not just the safe area, so the game and the banners are
    // hidden.
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(18, 22, 34, 255));
    const char* kind = *f == ads::AdFormat::interstitial ? "Interstitial"
                       : *f == ads::AdFormat::app_open   ? "App open"
                       : *f == ads::AdFormat::rewarded   ? "Rewarded video"
                                                         : "Rewarded interstitial";
    // The sample creative: a bright card with the network's test label.
    const Box card = band(0.2f, 0.8f, 0.2f);
    const glm::vec2 a = card.lo * dp, z = card.hi * dp;
    dl.AddRectFilledMultiColor(ImVec2(a.x, a.y), ImVec2(z.x, z.y), IM_COL32(40, 110, 230, 255),
                               IM_COL32(120, 60, 200, 255), IM_COL32(230, 80, 120, 255),
                               IM_COL32(250, 170, 50, 255));
    text_in(band(0.28f, 0.46f), 32.0f, IM_COL32(255, 255, 255, 255), "Test Ad");
    text_in(band(0.46f, 0.58f), 18.0f, IM_COL32(255, 255, 255, 220), kind);
    // The close button in the safe area's top right corner.
    const float side = s_.close_size;
    // The lower right corner of the button, 8 dp in from the safe area's right and top edges; at a
    // side of 36 it spans 8 to 44 dp down.
    const glm::vec2 hi(safe.hi.x - 8.0f, safe.lo.y + 8.0f + side);
    const Box close{hi - glm::vec2(side), hi};
    // Kept as fractions because presses arrive in them.
    close_ = {display.fractions_of(close).lo, display.fractions_of(close).hi};
    if (ads::is_reward_format(*f) && !reward_ready(now)) {
      // Rounded up, so the count never shows 0: with a countdown of 5, 2.3 s in leaves 2.7 and
      // reads 3.
      int left = static_cast<int>(std::ceil(s_.reward_countdown - (now - shown_at_)));
      char line[64];
      std::snprintf(line, sizeof line, "Reward in %d", left);
      text_in(band(0.6f, 0.72f), 16.0f, IM_COL32(255, 210, 80, 255), line);
      // Emptied so that way_on() offers nothing until the countdown ends.
      close_ = {};
    } else {
      fill_rounded(dl, ImVec2(close.lo.x * dp, close.lo.y * dp), ImVec2(close.hi.x * dp, close.hi.y * dp),
                   IM_COL32(255, 255, 255, 230), side * dp * 0.2f);
      text_in(close, side * 0.6f, IM_COL32(20, 20, 30, 255), "X");
      if (ads::is_reward_format(*f))
        text_in(band(0.6f, 0.72f), 16.0f, IM_COL32(120, 230, 120, 255), "Reward earned: close the ad");
    }
  }

  if (auto* consent = dynamic_cast<consent::SandboxConsentService*>(consent::service());
      consent && consent->form_on_screen()) {
    // Translucent, so whatever lies beneath stays visible but dimmed.
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(0, 0, 0, 150));
    // The form in screen fractions, its buttons where a player finds them on any screen.
    accept_ = {{0.3f, 0.58f}, {0.48f, 0.68f}};
    // Mirrors the accept button about the screen's middle, leaving a gap from 0.48 to 0.52 in
    // which a press does nothing.
    decline_ = {{0.52f, 0.58f}, {0.7f, 0.68f}};
    const glm::vec2 size = display.size_dp();
    // Turns fractions into dp, which text_in and the fills then scale to pixels: on 1000 by 500 dp
    // the form spans 250 to 750 across and 110 to 390 down.
    auto frac = [&](glm::vec2 lo, glm::vec2 hi) { return Box{lo * size, hi * size}; };
    const Box form = frac({0.25f, 0.22f}, {0.75f, 0.78f});
    fill_rounded(dl, ImVec2(form.lo.x * dp, form.lo.y * dp), ImVec2(form.hi.x * dp, form.hi.y * dp),
                 IM_COL32(250, 250, 250, 255), 8.0f * dp);
    text_in(frac({0.27f, 0.26f}, {0.73f, 0.38f}), 24.0f, IM_COL32(20, 20, 30, 255), "Your privacy");
    text_in(frac({0.27f, 0.39f}, {0.73f, 0.54f}), 14.0f, IM_COL32(60, 60, 70, 255),
            "This app asks for your consent to use your data to show you personalised ads.");
    auto button = [&](const Button& b, ImU32 fill, ImU32 ink, const char* text) {
      // Built from the same rectangle that press() tests, so what is drawn and what can be tapped
      // agree.
      const Box box = frac(b.lo, b.hi);
      fill_rounded(dl, ImVec2(box.lo.x * dp, box.lo.y * dp), ImVec2(box.hi.x * dp, box.hi.y * dp), fill,
                   6.0f * dp);
      const glm::vec2 pad(6.0f, 3.0f);
      text_in({box.lo + pad, box.hi - pad}, 16.0f, ink, text);
    };
    button(accept_, IM_COL32(30, 110, 230, 255), IM_COL32(255, 255, 255, 255), "Consent");
    button(decline_, IM_COL32(225, 228, 235, 255), IM_COL32(30, 30, 40, 255), "Do not consent");
  }
}

}  // namespace hl
