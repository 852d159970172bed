/*
 * Drives one cargo level from set-up to its outcome, with the level and vehicle taken from the
 * shared selections. Trigger scenes run as timed sequences, and those that end a level finish in
 * dely2(), which pays the reward, sets the unlock flag and brings up the end panel; fail() brings
 * up the failure panel without either. Pause, both outcomes, NextLevel, Home and Reply go through
 * panel_flow(), which puts an interstitial request between two waits and then runs one final step.
 * Moving to the next level means raising LevelNo and loading the scene again, so start() does the
 * set-up each time.
 */
#include "cargo/GamePlay.h"

#include <cstdint>
#include <limits>

#include "ads/CallAds.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"
#include "state/selections.h"

namespace haulage {

namespace {
// Read at every use: a sequence acts on the level and vehicle selected when each step runs.
int level_no() { return selection::LevelSelection::LevelNo; }
int vehicle_no() { return selection::Garage::_index; }

// Levels 0, 2, 4, 6 and 8 start with their cargo on the vehicle (bit n of the mask).
constexpr unsigned kStartsLoaded = 0x155;
// The range test comes first because a shift by a negative count, or by one as wide as the type,
// is undefined. For n = 3 the mask shifts to 0x2A, whose low bit is 0, so the level starts empty;
// for n = 4 it shifts to 0x15, whose low bit is 1.
bool starts_loaded(int n) { return n >= 0 && n <= 8 && ((kStartsLoaded >> n) & 1u) != 0; }

}  // namespace

hl::GameObject& GamePlay::vehicle() const { return *player[vehicle_no()]; }
// The vehicle's children are ordered by level: with LevelNo 4 this is child 4 of the selected
// vehicle. Reordering the children would show the wrong cargo.
hl::GameObject& GamePlay::cargo_slot() const { return vehicle().child(level_no()); }
hl::Camera& GamePlay::vehicle_camera() const { return hl::component_of<hl::Camera>(*VehicleCam, "Camera"); }

void GamePlay::request_interstitial() {
  with_facade([](CallAds& ads) { ads.showAdmobInterstitial(); });
}
void GamePlay::show_rectangle_banner() {
  with_facade([](CallAds& ads) { ads.ShowAdmobRectangleBannerBottomLeft(); });
}
void GamePlay::hide_rectangle_banner() {
  with_facade([](CallAds& ads) { ads.hideAdmobBottomLeftBanner(); });
}

// ---- set-up ------------------------------------------------------------------------------

void GamePlay::start() {
  const int n = level_no();
  // Sequence waits count game time, so a time scale left over from another scene would stretch or
  // shorten them.
  hl::time::set_time_scale(1.0f);
  hl::time::set_target_frame_rate(0);
  levels[n]->set_active(true);
  hl::scenes::instantiate(*City);
  hl::GameObject& car = vehicle();
  car.set_active(true);
  car.set_position(pos[n]->position());
  car.set_rotation(pos[n]->rotation());
  if (starts_loaded(n)) car.child(n).set_active(true);
  const int scheme = hl::prefs::get_int(keys::MyControl);
  if (scheme == keys::SteeringWheel || scheme == keys::TouchButtons || scheme == keys::Tilt)
    hl::DrivingController::set_mobile_input_scheme(scheme);
  // fail() and dely2() show this rectangle, and neither the retry nor the next-level flow hides it
  // before reloading the scene, so the new run of the level takes it down here.
  hide_rectangle_banner();
}

// ---- controls ----------------------------------------------------------------------------

void GamePlay::Steering() { keys::store_control_scheme(keys::SteeringWheel); }
void GamePlay::Touch() { keys::store_control_scheme(keys::TouchButtons); }
void GamePlay::tilt() { keys::store_control_scheme(keys::Tilt); }

void GamePlay::Hornbtn() { Gameaudio->play(); }

void GamePlay::HighSpeed() {
  hl::component_of<hl::DrivingController>(vehicle(), "DrivingController").max_speed = kHighSpeed;
  HandleHigh->set_active(false);
  HandleLow->set_active(true);
}

void GamePlay::LowSpeed() {
  hl::component_of<hl::DrivingController>(vehicle(), "DrivingController").max_speed = kLowSpeed;
  HandleHigh->set_active(true);
  HandleLow->set_active(false);
}

void GamePlay::Settingbtn() { SettingPanel->set_active(true); }
void GamePlay::SettingPanSavebtn() { SettingPanel->set_active(false); }

void GamePlay::dely() {
  LoadPan->set_active(true);
  start_sequence(delay1());
  show_rectangle_banner();
}

void GamePlay::Resumebtn() {
  PausePanel->set_active(false);
  hide_rectangle_banner();
}

// request_interstitial() returns at once, so wait_after_ad is a fixed time and not a wait for the
// ad to close; without a facade the flow takes just as long. The final step comes last because it
// may load another scene.
hl::Sequence GamePlay::panel_flow(double wait_after_ad, void (GamePlay::*final_step)()) {
  co_await hl::wait(kWaitBeforeAd);
  request_interstitial();
  co_await hl::wait(wait_after_ad);
  (this->*final_step)();
}

void GamePlay::swap_wait_panel_for(hl::GameObject& panel) {
  LoadPan->set_active(false);
  panel.set_active(true);
}
void GamePlay::show_pause_panel() { swap_wait_panel_for(*PausePanel); }
void GamePlay::show_level_end_panel() { swap_wait_panel_for(*LevelEndPanel); }
void GamePlay::show_fail_panel() { swap_wait_panel_for(*LvlFailPan); }
void GamePlay::load_main_menu() { hl::scenes::load(kMainMenu); }
void GamePlay::reload_level() { hl::scenes::load(hl::scenes::active_build_index()); }

// LevelNo is raised before the reload because start() reads it to build the next level. With ten
// levels, LevelNo 8 passes 8 < 9 and becomes 9, while 9 goes to the menu. The size is made signed
// before 1 is taken off, so an empty list gives -1 and not a huge unsigned value.
void GamePlay::go_on_after_level() {
  if (static_cast<long long>(level_no()) < static_cast<long long>(levels.size()) - 1) {
    ++selection::LevelSelection::LevelNo;
    reload_level();
  } else {
    load_main_menu();
    hide_rectangle_banner();
  }
}

hl::Sequence GamePlay::delay1() { return panel_flow(4.0, &GamePlay::show_pause_panel); }

// ---- outcome and navigation --------------------------------------------------------------

void GamePlay::dely2() {
  const int n = level_no();
  levels[n]->set_active(false);
  vehicle().set_active(false);
  // An end scene is entered with this camera switched off. closing_scene() has already switched it
  // on again, but DelayorForLevelEnd() has not, so the first level relies on this line.
  vehicle_camera().set_enabled(true);
  keys::add_cash(kLevelReward);
  hl::prefs::set_int(keys::numbered(keys::UnlockLevel, n), 1);
  start_sequence(Delay_Comp());
  LoadPan->set_active(true);
  show_rectangle_banner();
}

hl::Sequence GamePlay::Delay_Comp() { return panel_flow(3.0, &GamePlay::show_level_end_panel); }

// Pays nothing and leaves LevelNo alone, so a later Reply() loads the same level again. The level
// and vehicle go off at once; the failure panel follows after 2.0 + 3.0 = 5 seconds.
void GamePlay::fail() {
  levels[level_no()]->set_active(false);
  vehicle().set_active(false);
  LoadPan->set_active(true);
  start_sequence(fail1());
  show_rectangle_banner();
}

hl::Sequence GamePlay::fail1() { return panel_flow(3.0, &GamePlay::show_fail_panel); }

void GamePlay::NextLevel() {
  start_sequence(NxtDly());
  LoadPan->set_active(true);
}

hl::Sequence GamePlay::NxtDly() { return panel_flow(3.0, &GamePlay::go_on_after_level); }

void GamePlay::Levels() { load_main_menu(); }

void GamePlay::Home() {
  LoadPan->set_active(true);
  start_sequence(H_Help());
}

hl::Sequence GamePlay::H_Help() { return panel_flow(4.0, &GamePlay::load_main_menu); }

void GamePlay::Reply() {
  LoadPan->set_active(true);
  start_sequence(R_Help());
}

hl::Sequence GamePlay::R_Help() { return panel_flow(4.0, &GamePlay::reload_level); }

// ---- scripted scenes ---------------------------------------------------------------------

void GamePlay::LevelEnd() { start_sequence(DelayorForLevelEnd()); }

hl::Sequence GamePlay::DelayorForLevelEnd() {
  LvlEndAnim[level_no()]->set_active(true);
  co_await hl::wait(2.3);
  // The cargo of the first level is shown in two states; the closing scene swaps them.
  cargo_slot().child(0).set_active(false);
  cargo_slot().child(1).set_active(true);
  co_await hl::wait(4.0);
  cargo_slot().child(1).set_active(false);
  dely2();
}

void GamePlay::L2CowAnim() {
  Controllerbtn->set_active(false);
  L2CAnim->set_active(true);
  vehicle_camera().set_enabled(false);
  start_sequence(DelayFL2CowAnim());
}

hl::Sequence GamePlay::DelayFL2CowAnim() {
  co_await hl::wait(7.3);
  Controllerbtn->set_active(true);
  vehicle_camera().set_enabled(true);
  L2CAnim->set_active(false);
  // PlayerScript raised the drag to hold the vehicle for this scene; without this line it would
  // stay held after the controls come back.
  hl::component_of<hl::RigidBody>(vehicle(), "RigidBody").drag = 0.0f;
}

void GamePlay::L2Fun() { start_sequence(DelayForLevel2()); }
void GamePlay::Level3() { start_sequence(DelayForLevel3()); }
void GamePlay::Level4() { start_sequence(DelayForLevel4()); }
void GamePlay::Level5Anim() { start_sequence(DelayForLevel5()); }
void GamePlay::Level6() { start_sequence(DelayFoeLevel6()); }
void GamePlay::Level7() { start_sequence(DelayFoeLevel7()); }
void GamePlay::Level8() {
  DropPoint[7]->set_active(false);
  start_sequence(DelayFoeLevel8());
}
void GamePlay::Level9() {
  DropPoint[8]->set_active(false);
  start_sequence(DelayFoeLevel9());
}
void GamePlay::Level10() { start_sequence(Level10Delay()); }

// Among levels 2 to 9, those that start with cargo end by unloading it, and those that start empty
// end by loading. Level 10 starts empty, takes its cargo in the generator scene and unloads it in
// Level10Delay().
hl::Sequence GamePlay::DelayForLevel2() { return closing_scene(9.3, Cargo::loading, 2.0); }
hl::Sequence GamePlay::DelayForLevel3() { return closing_scene(5.0, Cargo::unloading, 1.5); }
hl::Sequence GamePlay::DelayForLevel4() { return closing_scene(8.59, Cargo::loading, 1.5); }
hl::Sequence GamePlay::DelayForLevel5() { return closing_scene(7.02, Cargo::unloading, 1.5); }
hl::Sequence GamePlay::DelayFoeLevel6() { return closing_scene(20.0, Cargo::loading, 1.5); }
hl::Sequence GamePlay::DelayFoeLevel7() { return closing_scene(12.06, Cargo::unloading, 1.5); }
hl::Sequence GamePlay::DelayFoeLevel8() { return closing_scene(18.0, Cargo::loading, 1.5); }
hl::Sequence GamePlay::DelayFoeLevel9() { return closing_scene(12.06, Cargo::unloading, 1.5); }
hl::Sequence GamePlay::Level10Delay() { return closing_scene(14.04, Cargo::unloading, 1.5); }

// For level 2 this gives 9.3 seconds of scene, 1.5 of fade and 2.0 of the finished view, so
// dely2() runs 12.8 seconds after the start. The lambda may refer to cargo across the waits
// because parameters live in the coroutine frame.
hl::Sequence GamePlay::closing_scene(double scene_seconds, Cargo cargo, double last_wait) {
  auto fade = [&]() -> hl::GameObject& {
    return cargo == Cargo::loading ? *FadePanelLoading : *FadePanelUnload;
  };
  LvlEndAnim[level_no()]->set_active(true);
  co_await hl::wait(scene_seconds);
  vehicle_camera().set_enabled(true);
  LvlEndAnim[level_no()]->set_active(false);
  fade().set_active(true);
  co_await hl::wait(1.5);
  if (cargo == Cargo::loading) {
    cargo_slot().set_active(true);
  } else {
    UnloadItem[level_no()]->set_active(true);
    cargo_slot().set_active(false);
  }
  fade().set_active(false);
  // dely2() switches the level and the vehicle off, so this wait is the time the player has to see
  // the result.
  co_await hl::wait(last_wait);
  dely2();
}

void GamePlay::Level10GeneratorAnim() { start_sequence(GeneratoeDelay()); }

// Unlike closing_scene(), this returns to driving and does not call dely2(): the level goes on
// with cargo in the slot and ends through Level10(). The controls and the drag are given back
// before the 1.5-second fade, so the vehicle can already move beneath it.
hl::Sequence GamePlay::GeneratoeDelay() {
  CamAnimLoad->set_active(true);
  co_await hl::wait(9.0);
  vehicle_camera().set_enabled(true);
  CamAnimLoad->set_active(false);
  Controllerbtn->set_active(true);
  hl::component_of<hl::RigidBody>(vehicle(), "RigidBody").drag = 0.0f;
  FadePanelLoading->set_active(true);
  co_await hl::wait(1.5);
  cargo_slot().set_active(true);
  generator->set_active(false);
  FadePanelLoading->set_active(false);
}

HAULAGE_REGISTER(GamePlay, t) {
  t.field("LvlFailPan", &GamePlay::LvlFailPan).field("LevelEndPanel", &GamePlay::LevelEndPanel);
  t.field("VehicleCam", &GamePlay::VehicleCam).field("City", &GamePlay::City);
  t.field("SpeedBtnPanel", &GamePlay::SpeedBtnPanel).field("FadePanelLoading", &GamePlay::FadePanelLoading);
  t.field("Controllerbtn", &GamePlay::Controllerbtn).field("SettingPanel", &GamePlay::SettingPanel);
  t.field("PausePanel", &GamePlay::PausePanel).field("HandleHigh", &GamePlay::HandleHigh);
  t.field("HandleLow", &GamePlay::HandleLow).field("FadePanelUnload", &GamePlay::FadePanelUnload);
  t.field("FadePanel", &GamePlay::FadePanel).field("L2CAnim", &GamePlay::L2CAnim);
  t.field("CamAnimLoad", &GamePlay::CamAnimLoad).field("generator", &GamePlay::generator);
  t.field("LoadPan", &GamePlay::LoadPan).field("player", &GamePlay::player);
  t.field("pos", &GamePlay::pos).field("levels", &GamePlay::levels);
  t.field("DropPoint", &GamePlay::DropPoint).field("LvlEndAnim", &GamePlay::LvlEndAnim);
  t.field("DoorTrig", &GamePlay::DoorTrig).field("UnloadItem", &GamePlay::UnloadItem);
  t.field("Gameaudio", &GamePlay::Gameaudio);

  t.method("Steering", &GamePlay::Steering).method("Touch", &GamePlay::Touch).method("tilt", &GamePlay::tilt);
  t.method("Hornbtn", &GamePlay::Hornbtn).method("HighSpeed", &GamePlay::HighSpeed);
  t.method("LowSpeed", &GamePlay::LowSpeed).method("Settingbtn", &GamePlay::Settingbtn);
  t.method("SettingPanSavebtn", &GamePlay::SettingPanSavebtn).method("dely", &GamePlay::dely);
  t.method("Resumebtn", &GamePlay::Resumebtn).method("dely2", &GamePlay::dely2);
  t.method("fail", &GamePlay::fail).method("NextLevel", &GamePlay::NextLevel);
  t.method("Levels", &GamePlay::Levels).method("Home", &GamePlay::Home).method("Reply", &GamePlay::Reply);
  t.method("LevelEnd", &GamePlay::LevelEnd).method("L2CowAnim", &GamePlay::L2CowAnim);
  t.method("L2Fun", &GamePlay::L2Fun).method("Level3", &GamePlay::Level3).method("Level4", &GamePlay::Level4);
  t.method("Level5Anim", &GamePlay::Level5Anim).method("Level6", &GamePlay::Level6);
  t.method("Level7", &GamePlay::Level7)
      .method("Level8", &GamePlay::Level8)
      .method("Level9", &GamePlay::Level9);
  t.method("Level10GeneratorAnim", &GamePlay::Level10GeneratorAnim).method("Level10", &GamePlay::Level10);
}

}  // namespace haulage
