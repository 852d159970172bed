/*
 * Switches the panels of the menu scene and keeps the sound volume in step with the slider.
 * start() publishes the running script as `instance`, through which the garage, mode and level
 * panels reach the menu, so it must have run before one of their buttons uses it. The handlers
 * here act at once, except that playbtn() leaves the change to the garage to a delayed
 * Delay_Next().
 */
#include "frontend/Mainmenuscript.h"

#include <sstream>
#include <string>

#include "frontend/common.h"
#include "hl/log.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"

namespace haulage {

namespace {
// Errors through an empty instance name it.
const bool instance_labelled = (Mainmenuscript::instance.set_label("Mainmenuscript.instance"), true);

// Prints 0.5 as "0.5", where std::to_string would give "0.500000".
std::string float_text(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
}  // namespace

void Mainmenuscript::start() {
  hl::time::set_time_scale(1.0f);
  instance = this;
  // The flag, not the volume, marks the first run: a player who turned the sound down to 0 keeps
  // that 0 at the next start.
  if (hl::prefs::get_int(keys::Once) != 1) {
    // First run: the default volume.
    hl::prefs::set_int(keys::Once, 1);
    hl::prefs::set_float(keys::music, 0.5f);
    hl::Log::info(float_text(hl::prefs::get_float(keys::music)));
    MusciSlider->set_value_silently(hl::prefs::get_float(keys::music));
  }
  const float volume = hl::prefs::get_float(keys::music);
  MusciSlider->set_value_silently(volume);
  // Sets the sound itself, since the slider above only displays the stored value.
  hl::AudioSource::set_listener_volume(volume);
  front::show_coins(*totalCoins);
  with_facade([](CallAds& ads) {
    ads.showAdMobBannerTopLeft();
    ads.showAdMobBannerTopRight();
    // Exitbtn() and Settingbtn() ask for this banner; the bare menu goes without it.
    ads.hideAdmobBottomLeftBanner();
  });
}

// Stores first and plays what was stored, so the sound now matches what the next start() will
// restore.
void Mainmenuscript::MusicControl() {
  hl::prefs::set_float(keys::music, MusciSlider->value());
  hl::AudioSource::set_listener_volume(hl::prefs::get_float(keys::music));
}

void Mainmenuscript::playbtn() {
  muz[0]->set_active(false);
  muz[1]->set_active(true);
  // The call is by name: Delay_Next() has to keep this spelling, and it is registered below under
  // the same one.
  invoke("Delay_Next", 1.0);
}

// Puts `muz` back to its normal entry, so the menu looks ready again on return from the garage.
void Mainmenuscript::Delay_Next() {
  MainMneu->set_active(false);
  Garage->set_active(true);
  muz[0]->set_active(true);
  muz[1]->set_active(false);
}

void Mainmenuscript::Exitbtn() {
  MainmenuPanel->set_active(false);
  ExitPanel->set_active(true);
  with_facade([](CallAds& ads) { ads.ShowAdmobRectangleBannerBottomLeft(); });
}

void Mainmenuscript::yesbtn() {
  hl::app::quit();
  hl::Log::info("Exit Game");
}

// Undoes Exitbtn() step by step, including the banner it asked for.
void Mainmenuscript::Nobtn() {
  MainmenuPanel->set_active(true);
  ExitPanel->set_active(false);
  with_facade([](CallAds& ads) { ads.hideAdmobBottomLeftBanner(); });
}

// Only asks for the video; unlike the garage's reward(), it pays no coins here.
void Mainmenuscript::btn() {
  with_facade([](CallAds& ads) { ads.ShowAdmobRewardedVideoAd(); });
}

void Mainmenuscript::Settingbtn() {
  SettingPanel->set_active(true);
  MainmenuPanel->set_active(false);
  with_facade([](CallAds& ads) { ads.ShowAdmobRectangleBannerBottomLeft(); });
}

void Mainmenuscript::Savebtn() {
  // The volume and the control scheme were stored when they changed.
  SettingPanel->set_active(false);
  MainmenuPanel->set_active(true);
  with_facade([](CallAds& ads) { ads.hideAdmobBottomLeftBanner(); });
}

void Mainmenuscript::PP() { hl::app::open_url(hl::app::setting("privacy_policy_url")); }
// The prefix and the package id are joined without a separator, so the setting must already end
// with whatever comes before the id.
void Mainmenuscript::RateUs() {
  hl::app::open_url(hl::app::setting("store_page_prefix") + hl::app::package_id());
}
void Mainmenuscript::MoreGames() { hl::app::open_url(hl::app::setting("publisher_apps_url")); }
void Mainmenuscript::LinkBtn() { hl::app::open_url(hl::app::setting("promoted_app_url")); }

void Mainmenuscript::Steering() { keys::store_control_scheme(keys::SteeringWheel); }
void Mainmenuscript::Touch() { keys::store_control_scheme(keys::TouchButtons); }
void Mainmenuscript::tilt() { keys::store_control_scheme(keys::Tilt); }

HAULAGE_REGISTER(Mainmenuscript, t) {
  t.field("SettingPanel", &Mainmenuscript::SettingPanel).field("ExitPanel", &Mainmenuscript::ExitPanel);
  t.field("MainmenuPanel", &Mainmenuscript::MainmenuPanel).field("MainMneu", &Mainmenuscript::MainMneu);
  t.field("ModeSelect", &Mainmenuscript::ModeSelect).field("LevelSelect", &Mainmenuscript::LevelSelect);
  t.field("LevelSelect1", &Mainmenuscript::LevelSelect1).field("Garage", &Mainmenuscript::Garage);
  t.field("LoadingPanel", &Mainmenuscript::LoadingPanel).field("muz", &Mainmenuscript::muz);
  t.field("totalCoins", &Mainmenuscript::totalCoins).field("MusciSlider", &Mainmenuscript::MusciSlider);
  t.static_field("instance", &Mainmenuscript::instance);
  t.method("MusicControl", &Mainmenuscript::MusicControl).method("playbtn", &Mainmenuscript::playbtn);
  t.method("Delay_Next", &Mainmenuscript::Delay_Next).method("Exitbtn", &Mainmenuscript::Exitbtn);
  t.method("yesbtn", &Mainmenuscript::yesbtn).method("Nobtn", &Mainmenuscript::Nobtn);
  t.method("btn", &Mainmenuscript::btn).method("Settingbtn", &Mainmenuscript::Settingbtn);
  t.method("Savebtn", &Mainmenuscript::Savebtn).method("PP", &Mainmenuscript::PP);
  t.method("RateUs", &Mainmenuscript::RateUs).method("MoreGames", &Mainmenuscript::MoreGames);
  t.method("LinkBtn", &Mainmenuscript::LinkBtn).method("Steering", &Mainmenuscript::Steering);
  t.method("Touch", &Mainmenuscript::Touch).method("tilt", &Mainmenuscript::tilt);
}

}  // namespace haulage
