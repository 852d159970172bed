// Scenario commands for the sandbox ad network and consent service, which every headless run
// installs when its engine starts:
//
//   ads fill on|off [FORMAT]          ads latency SECONDS               ads close-after SECONDS
//   ads reward on|off                 ads fail-to-open on|off [FORMAT]
//   ads error none|internal|invalid [FORMAT]
//   consent region regulated|other    consent answer accept|decline     consent answer-after SECONDS
//   consent form-error on|off
//   expect banner SLOT visible|hidden
//   expect ad FORMAT on-screen|off-screen
//   close-ad [FORMAT]
//
// FORMAT: banner, interstitial, appopen, rewarded, rewardedinterstitial; without it a setting
// applies to every format.
//
// Defaults: fill on, latency 0.5 s, close-after 3 s (0: the ad stays up until close-ad),
// reward on, fail-to-open off, error none, region regulated, answer accept (1 s after the form
// appears; answer-after 0 waits for `consent answer`), form-error off.
#include "ads_commands.h"

#include <memory>
#include <string>

#include "ads/AdmobAdManager.h"
#include "hl/ad_service.h"
#include "hl/consent_service.h"
#include "hl/sandbox.h"
#include "monkey.h"
#include "player.h"
#include "recorder.h"
#include "scenario.h"

namespace hl {
namespace {

// The sandboxes of one run; settings given before the engine starts wait here for them.
struct AdsRun {
  // Commands reach these through ad() and gate(), since once setup has run the settings in force
  // are the ones the services hand out.
  ads::SandboxAdSettings ad_settings;
  consent::SandboxConsentSettings consent_settings;
  // The run owns both services. Setup passes plain pointers to install() and to the player, so
  // those pointers are good only while this state lives.
  std::unique_ptr<ads::SandboxAdService> ads;
  std::unique_ptr<consent::SandboxConsentService> consent;

  // Picks the place a setting has to go at this moment: the service's own settings once it exists,
  // else the copy waiting for setup.
  ads::SandboxAdSettings& ad() { return ads ? ads->settings() : ad_settings; }
  consent::SandboxConsentSettings& gate() { return consent ? consent->settings() : consent_settings; }
};

// The runner keeps this state under the key "ads", so setup, the commands and the monkey actions
// of one run all work on the same AdsRun.
AdsRun& run_of(ScenarioRunner& r) { return r.state<AdsRun>("ads"); }

// Counts the words after the command name, both bounds included: `ads fill off banner` arrives as
// three words, with the setting itself as w[0]. Callers index w right after this, so they rely on
// malformed() not returning.
void need(ScenarioRunner& r, const ScenarioRunner::Words& w, std::size_t least, std::size_t most,
          const char* usage) {
  if (w.size() < least || w.size() > most) r.malformed(std::string("usage: ") + usage);
}

// Only the exact lower-case words count. No value is returned after malformed(), so this too needs
// that call not to return.
bool on_off(ScenarioRunner& r, const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  r.malformed("'" + word + "' is not on or off");
}

// Both ends of the range are allowed, and 0 has to stay legal because close-after and answer-after
// give it a meaning of its own.
double seconds(ScenarioRunner& r, const std::string& word) {
  constexpr double kLongest = 1e9;
  double s = r.number(word);
  if (s < 0.0 || s > kLongest) r.malformed("'" + word + "' is not a number of seconds, from 0 to 1e9");
  return s;
}

ads::AdFormat format(ScenarioRunner& r, const std::string& word) {
  // An unknown name comes back empty, so the dereference below holds only because malformed()
  // leaves the function first.
  auto f = ads::format_named(word);
  if (!f)
    r.malformed("unknown ad format '" + word +
                "' (banner, interstitial, appopen, rewarded, rewardedinterstitial)");
  return *f;
}

// Applies `set` to the format named by the optional word at `at`, or to every format.
template <class F>
void per_format(ScenarioRunner& r, const ScenarioRunner::Words& w, std::size_t at, F set) {
  // With `at` = 2, `ads fill off banner` changes the banner settings alone, while `ads fill off`
  // has no w[2] and runs through all formats. `set` must take its argument by reference, or the
  // change would be lost in a copy.
  auto& settings = run_of(r).ad();
  if (w.size() > at) {
    set(settings.of(format(r, w[at])));
  } else {
    for (auto& f : settings.formats) set(f);
  }
}

void ads_command(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  // Has to come before w[0] is read; the word counts are checked per setting further down, as they
  // differ.
  if (w.empty()) r.malformed("usage: ads fill|latency|close-after|reward|fail-to-open|error ...");
  const std::string& what = w[0];
  auto& settings = run_of(r).ad();
  if (what == "fill") {
    need(r, w, 2, 3, "ads fill on|off [FORMAT]");
    // The sandbox holds a rate, but the command only sets its two ends, 1.0 and 0.0. The word is
    // checked before any format is touched, so a bad one changes nothing.
    double rate = on_off(r, w[1]) ? 1.0 : 0.0;
    per_format(r, w, 2, [rate](ads::SandboxFormatSettings& f) { f.fill_rate = rate; });
  } else if (what == "latency") {
    need(r, w, 2, 2, "ads latency SECONDS");
    settings.latency = seconds(r, w[1]);
  } else if (what == "close-after") {
    need(r, w, 2, 2, "ads close-after SECONDS");
    settings.close_after = seconds(r, w[1]);
  } else if (what == "reward") {
    need(r, w, 2, 2, "ads reward on|off");
    settings.reward = on_off(r, w[1]);
  } else if (what == "fail-to-open") {
    need(r, w, 2, 3, "ads fail-to-open on|off [FORMAT]");
    bool fail = on_off(r, w[1]);
    per_format(r, w, 2, [fail](ads::SandboxFormatSettings& f) { f.fail_to_open = fail; });
  } else if (what == "error") {
    need(r, w, 2, 3, "ads error none|internal|invalid [FORMAT]");
    // Stays empty for `none`, and storing the empty value is what clears an error forced earlier.
    std::optional<ads::ErrorCode> code;
    if (w[1] == "internal")
      code = ads::ErrorCode::internal_error;
    else if (w[1] == "invalid")
      code = ads::ErrorCode::invalid_request;
    else if (w[1] != "none")
      r.malformed("ads error takes none, internal or invalid");
    per_format(r, w, 2, [code](ads::SandboxFormatSettings& f) { f.forced_error = code; });
  } else {
    r.malformed("unknown ads setting '" + what + "'");
  }
}

void consent_command(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  if (w.empty()) r.malformed("usage: consent region|answer|answer-after|form-error ...");
  const std::string& what = w[0];
  AdsRun& run = run_of(r);
  if (what == "region") {
    need(r, w, 2, 2, "consent region regulated|other");
    // Checked against both words first; otherwise a misspelt `regulated` would quietly be taken as
    // the other region.
    if (w[1] != "regulated" && w[1] != "other") r.malformed("consent region takes regulated or other");
    run.gate().regulated_region = w[1] == "regulated";
  } else if (what == "answer") {
    need(r, w, 2, 2, "consent answer accept|decline");
    if (w[1] != "accept" && w[1] != "decline") r.malformed("consent answer takes accept or decline");
    // Unlike the other consent settings this one does not go through gate(): a live service is
    // told by a call, because a form may be waiting for the answer.
    consent::Answer a = w[1] == "accept" ? consent::Answer::accept : consent::Answer::decline;
    // Answers the form on screen now, or is the answer the next form gets.
    if (run.consent)
      run.consent->answer(a);
    else
      run.consent_settings.answer = a;
  } else if (what == "answer-after") {
    need(r, w, 2, 2, "consent answer-after SECONDS");
    run.gate().answer_after = seconds(r, w[1]);
  } else if (what == "form-error") {
    need(r, w, 2, 2, "consent form-error on|off");
    run.gate().form_error = on_off(r, w[1]);
  } else {
    r.malformed("unknown consent setting '" + what + "'");
  }
}

void expect_banner(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  need(r, w, 2, 2, "expect banner SLOT visible|hidden");
  long long slot = r.integer(w[0]);
  if (w[1] != "visible" && w[1] != "hidden") r.malformed("expect banner takes visible or hidden");
  // Stays false when there is no manager yet, when the slot is negative or past the end, and when
  // the slot holds no view. All of these count as hidden, so `expect banner 7 hidden` passes with
  // only two slots.
  bool visible = false;
  if (haulage::AdmobAdManager* m = haulage::AdmobAdManager::instance.get())
    if (slot >= 0 && static_cast<std::size_t>(slot) < m->_bannerView.size())
      if (const auto& view = m->_bannerView[slot]) visible = ads::SandboxAdService::visible(*view);
  r.check(visible == (w[1] == "visible"), "banner " + w[0] + " " + w[1], visible ? "visible" : "hidden");
}

void expect_ad(ScenarioRunner& r, const ScenarioRunner::Words& w) {
  need(r, w, 2, 2, "expect ad FORMAT on-screen|off-screen");
  ads::AdFormat f = format(r, w[0]);
  if (f == ads::AdFormat::banner)
    r.malformed("expect ad takes a full-screen format; banners: expect banner SLOT");
  if (w[1] != "on-screen" && w[1] != "off-screen") r.malformed("expect ad takes on-screen or off-screen");
  AdsRun& run = run_of(r);
  // Before the service exists no ad can be up, so `off-screen` passes and `on-screen` fails.
  bool up = run.ads && run.ads->on_screen(f);
  r.check(up == (w[1] == "on-screen"), "ad " + w[0] + " " + w[1], up ? "on-screen" : "off-screen");
}

// Random play also makes the ad network misbehave, and checks that the time scale comes back
// to the one in force before the first of overlapping full-screen requests.
void register_monkey_faults() {
  Monkey::add_action("ad network faults", 4, [](ScenarioRunner& r, Random& rng) {
    AdsRun& run = run_of(r);
    // The cast relies on the formats being numbered from 0 to kFormatCount - 1 without gaps, as
    // the loop in sandbox_setting_lines does too.
    auto& f = run.ad().of(static_cast<ads::AdFormat>(rng.between(0, ads::kFormatCount - 1)));
    // Each draw changes one setting of one format, and the change stays until a later draw or
    // command undoes it, so faults in several formats can build up during a run.
    switch (rng.between(0, 4)) {
      case 0:
        f.forced_error = ads::ErrorCode::internal_error;
        break;
      case 1:
        f.forced_error = ads::ErrorCode::no_fill;
        break;
      case 2:
        // The one draw that lifts a forced error; without it a format that once got an error would
        // keep one for the rest of random play.
        f.forced_error.reset();
        break;
      case 3:
        f.fail_to_open = !f.fail_to_open;
        break;
      default:
        // Flips between the two ends, so the rate stays one that `ads fill on|off` can express:
        // 1.0 becomes 0.0, and 0.0 becomes 1.0.
        f.fill_rate = f.fill_rate > 0.5 ? 0.0 : 1.0;
        break;
    }
  });
  Monkey::add_action("ad network timing", 3, [](ScenarioRunner& r, Random& rng) {
    AdsRun& run = run_of(r);
    static constexpr double latencies[] = {0.05, 0.5, 2.0, 30.0};
    // With 0.0 the ad does not close by itself, and play depends on the "close the ad on screen"
    // action to get past it.
    static constexpr double closes[] = {0.0, 0.5, 3.0, 12.0};
    run.ad().latency = latencies[rng.index(std::size(latencies))];
    run.ad().close_after = closes[rng.index(std::size(closes))];
    run.ad().reward = rng.between(0, 1) == 1;
  });
  Monkey::add_action("close the ad on screen", 6, [](ScenarioRunner& r, Random&) {
    AdsRun& run = run_of(r);
    // The result is ignored on purpose of random play: having no ad to close is normal here,
    // whereas the close-ad command treats it as a failed check.
    if (run.ads) run.ads->close_ad();
  });
  // What the previous check saw, kept between checks so that the start and end of a group of
  // requests show up as a change in the count.
  struct Watch {
    int requests = 0;
    float before = 1.0f;
    float last_seen = 1.0f;
  };
  // An empty string means that the rule holds; any other text is the failure to report.
  Monkey::add_invariant("time scale after full-screen ads", [](ScenarioRunner& r) -> std::string {
    auto& w = r.state<Watch>("monkey.timescale");
    haulage::AdmobAdManager* m = haulage::AdmobAdManager::instance.get();
    int now = m ? m->fullScreenRequests() : 0;
    float scale = r.engine().time_scale();
    std::string err;
    // A request may already have changed the scale by the time it is noticed, so the value from
    // the previous check is used. If 1.5 was seen and then a request sets 0, `before` becomes 1.5.
    // A second, overlapping request leaves it alone because the count was not 0.
    if (w.requests == 0 && now > 0) w.before = w.last_seen;
    // Judged only when the count falls to 0, so a scale that is still changed while one of two
    // requests remains is no error. The comparison is exact, with no tolerance.
    if (w.requests > 0 && now == 0 && scale != w.before)
      err = "the last full-screen request ended with the time scale at " + std::to_string(scale) + ", not " +
            std::to_string(w.before);
    // Updated after both tests, which need the values of the previous check.
    w.requests = now;
    w.last_seen = scale;
    return err;
  });
}

// Initialising this constant does the registering before main's work begins; its value is never
// read, hence maybe_unused.
[[maybe_unused]] const bool registered = [] {
  ScenarioRunner::add_setup([](ScenarioRunner& r) {
    AdsRun& run = run_of(r);
    // The settings given so far go into the service here. From this assignment on, ad() answers
    // with the service's settings, and the line for consent does the same for gate().
    run.ads = std::make_unique<ads::SandboxAdService>(r.engine(), run.ad_settings);
    run.consent = std::make_unique<consent::SandboxConsentService>(r.engine(), r.engine().store(),
                                                                   run.consent_settings);
    ads::install(run.ads.get());
    consent::install(run.consent.get());
    Player& player = player_of(r);
    player.ads = run.ads.get();
    player.consent = run.consent.get();
  });
  register_monkey_faults();
  ScenarioRunner::add_command("ads", ads_command);
  ScenarioRunner::add_command("consent", consent_command);
  // The name has two words, so the handler's words start after both: w[0] is the slot, not
  // "banner".
  ScenarioRunner::add_command("expect banner", expect_banner);
  ScenarioRunner::add_command("expect ad", expect_ad);
  ScenarioRunner::add_command("close-ad", [](ScenarioRunner& r, const ScenarioRunner::Words& w) {
    need(r, w, 0, 1, "close-ad [FORMAT]");
    // Left empty when no format is given, which lets close_ad() take whichever ad is up.
    std::optional<ads::AdFormat> f;
    if (!w.empty()) f = format(r, w[0]);
    AdsRun& run = run_of(r);
    // Also false when there is no service yet, so the step fails instead of passing without having
    // closed anything.
    bool closed = run.ads && run.ads->close_ad(f);
    r.check(closed, "a full-screen ad on screen to close", "none");
  });
  return true;
}();

}  // namespace

// Works the commands backwards: each entry holds the words of one scenario line, and settings
// equal to the defaults give no lines at all. With only the banner's fill switched off, the result
// is the single line `ads fill off banner`.
std::vector<std::vector<std::string>> sandbox_setting_lines(const ads::SandboxAdSettings& ad,
                                                            const consent::SandboxConsentSettings& gate) {
  // Freshly constructed settings serve as the baseline, so a changed default is followed here
  // without an edit.
  const ads::SandboxAdSettings plain_ad;
  const consent::SandboxConsentSettings plain_gate;
  std::vector<std::vector<std::string>> lines;
  // The reverse of the on_off() above, which it hides inside this function: from a flag back to
  // its word.
  auto on_off = [](bool on) { return on ? "on" : "off"; };
  for (int i = 0; i < ads::kFormatCount; ++i) {
    const auto f = static_cast<ads::AdFormat>(i);
    const char* name = ads::format_name(f);
    const auto& now = ad.of(f);
    const auto& was = plain_ad.of(f);
    // Only exactly 0 and 1 have a word, so a rate such as 0.5 gives no line.
    if (now.fill_rate != was.fill_rate && (now.fill_rate == 0.0 || now.fill_rate == 1.0))
      lines.push_back({"ads", "fill", on_off(now.fill_rate == 1.0), name});
    if (now.fail_to_open != was.fail_to_open)
      lines.push_back({"ads", "fail-to-open", on_off(now.fail_to_open), name});
    if (now.forced_error != was.forced_error) {
      using E = ads::ErrorCode;
      // An empty value means no forced error and is written as `none`. Of the codes, just the two
      // that the `ads error` command has words for give a line.
      if (!now.forced_error)
        lines.push_back({"ads", "error", "none", name});
      else if (*now.forced_error == E::internal_error || *now.forced_error == E::invalid_request)
        lines.push_back(
            {"ads", "error", *now.forced_error == E::internal_error ? "internal" : "invalid", name});
    }
  }
  // This and the next two settings are shared by all formats, so their lines name none.
  if (ad.latency != plain_ad.latency) lines.push_back({"ads", "latency", exact_number(ad.latency)});
  if (ad.close_after != plain_ad.close_after)
    lines.push_back({"ads", "close-after", exact_number(ad.close_after)});
  if (ad.reward != plain_ad.reward) lines.push_back({"ads", "reward", on_off(ad.reward)});
  if (gate.regulated_region != plain_gate.regulated_region)
    lines.push_back({"consent", "region", gate.regulated_region ? "regulated" : "other"});
  // Answer::none has no word in the `consent answer` command, so it must not reach the choice
  // below, which would write it as `decline`.
  if (gate.answer != plain_gate.answer && gate.answer != consent::Answer::none)
    lines.push_back({"consent", "answer", gate.answer == consent::Answer::accept ? "accept" : "decline"});
  if (gate.answer_after != plain_gate.answer_after)
    lines.push_back({"consent", "answer-after", exact_number(gate.answer_after)});
  if (gate.form_error != plain_gate.form_error)
    lines.push_back({"consent", "form-error", on_off(gate.form_error)});
  return lines;
}

}  // namespace hl
