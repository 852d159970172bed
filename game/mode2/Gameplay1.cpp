/*
 * Runs a mode-2 level from its opening to its outcome. At scene start it switches on the chosen
 * level, places the vehicle and starts that level's timed opening, which ends by handing over
 * camera, terrain and vehicle; dealy2 cuts the opening short. Outcome and navigation calls put up
 * the wait panel and start panel_flow, which differs between them only in its last step. The level
 * number lives in a process-wide static, so it survives the scene reload that moves to the next
 * level. Player1 calls in here when the vehicle reaches a finish or failure volume.
 */
#include "mode2/Gameplay1.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "hl/reflect.h"
#include "mode2/mode2_common.h"
#include "state/progress_keys.h"

namespace haulage {

namespace {

constexpr const char* kMainMenu = "MainMenu";
// Drag of the vehicle's rigid body while the brake is held and after it is let go.
constexpr float kBrakeHeldDrag = 1.0f;
// Equal to kReleasedDrag in Player1.cpp, so letting go of the brake and leaving a scripted stop
// set the same drag.
constexpr float kBrakeReleasedDrag = 0.01f;

void show_bottom_left_banner() {
  with_facade([](CallAds& a) { a.ShowAdmobRectangleBannerBottomLeft(); });
}
void hide_bottom_left_banner() {
  with_facade([](CallAds& a) { a.hideAdmobBottomLeftBanner(); });
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------

void Gameplay1::start() {
  // The number indexes Levels and posstart directly, so it must be within both lists.
  const int n = mode2::level_number();
  invoke("dely1", 10.0);
  hl::time::set_time_scale(1.0f);
  // Nothing is switched off here: the other level roots stay as the scene has them.
  Levels[n]->set_active(true);
  mode2::place_on(*player[0], *posstart[n]);
  switch (n) {
    case 0:
      start_sequence(DelayForL0Anim());
      break;
    case 1:
      start_sequence(DelayForL1Anim());
      break;
    case 2:
      start_sequence(DelayForL2Anim());
      break;
    case 3:
      start_sequence(DelayForL3Anim());
      break;
    default:
      break;  // a level without an opening: only the intro skip starts its driving part
  }
  // The outcome flows show this banner, and both Restart and the step to the next level reload the
  // scene without hiding it, so it is taken down at every start.
  hide_bottom_left_banner();
}

hl::Camera& Gameplay1::driving_camera() { return hl::component_of<hl::Camera>(*Asset[0], "Camera"); }

// Everything after the wait runs without another pause, so camera, terrain and vehicle change over
// together. The wait has to match the length of the opening content.
hl::Sequence Gameplay1::DelayForL0Anim() {
  co_await hl::wait(68.0);
  driving_camera().set_enabled(true);
  Asset[1]->set_active(true);
  Asset[2]->set_active(false);
  player[0]->set_active(true);
  aerow[0]->set_active(true);
  player[0]->child(0).set_active(true);
  terian[0]->set_active(false);
  terian[1]->set_active(true);
  Asset[21]->set_active(false);
  chkpoint[mode2::level_number()]->set_active(true);
}

// Unlike the other openings this one switches on no child of the vehicle; on this level child 1
// appears only after the scripted stop in Player1.
hl::Sequence Gameplay1::DelayForL1Anim() {
  co_await hl::wait(62.0);
  driving_camera().set_enabled(true);
  Asset[1]->set_active(true);
  Asset[5]->set_active(false);
  player[0]->set_active(true);
  aerow[1]->set_active(true);
  terian[0]->set_active(false);
  terian[1]->set_active(true);
  chkpoint[mode2::level_number()]->set_active(true);
  Asset[21]->set_active(false);
}

hl::Sequence Gameplay1::DelayForL2Anim() {
  // Assets 19 and 20 are swapped before the wait, so the change holds during the opening, not just
  // after it.
  Asset[19]->set_active(true);
  Asset[20]->set_active(false);
  co_await hl::wait(35.0);
  chkpoint[mode2::level_number()]->set_active(true);
  driving_camera().set_enabled(true);
  Asset[1]->set_active(true);
  Asset[12]->set_active(false);
  player[0]->set_active(true);
  player[0]->child(2).set_active(true);
  terian[0]->set_active(false);
  terian[1]->set_active(true);
  Asset[21]->set_active(false);
}

hl::Sequence Gameplay1::DelayForL3Anim() {
  Asset[19]->set_active(true);
  Asset[20]->set_active(false);
  co_await hl::wait(55.0);
  chkpoint[mode2::level_number()]->set_active(true);
  Asset[17]->set_active(true);
  driving_camera().set_enabled(true);
  Asset[1]->set_active(true);
  Asset[14]->set_active(false);
  player[0]->set_active(true);
  player[0]->child(3).set_active(true);
  terian[0]->set_active(false);
  terian[1]->set_active(true);
  Asset[21]->set_active(false);
}

// Runs ten seconds after start. Asset 21 then stays on until the opening ends or is skipped: on
// level 2, left alone, from 10 s to 35 s.
void Gameplay1::dely1() {
  Asset[4]->set_active(false);
  Asset[21]->set_active(true);
}

void Gameplay1::dealy2() {
  const int n = mode2::level_number();
  // The pending opening, and any panel flow under way, end here; dely1 stays scheduled.
  stop_all_sequences();
  aerow[0]->set_active(true);
  aerow[1]->set_active(true);
  player[0]->set_active(true);
  chkpoint[n]->set_active(true);
  // The order of these two calls matters on level 1: child 1 is switched on and then off again,
  // which leaves it off as that level's own opening does. On levels 0, 2 and 3 the level's own
  // child stays on.
  player[0]->child(n).set_active(true);
  player[0]->child(1).set_active(false);
  Asset[1]->set_active(true);
  terian[0]->set_active(false);
  terian[1]->set_active(true);
  anim[n]->set_active(false);
  Asset[21]->set_active(false);
  driving_camera().set_enabled(true);
  // The skip has taken full effect; whatever the ad does changes nothing in the level.
  with_facade([](CallAds& a) { a.ShowAdmobRewardedVideoAd(); });
}

// ---- in-level controls -------------------------------------------------------------------

void Gameplay1::set_brake_drag(float drag) {
  // Writes a fixed value and does not remember the drag that was there before.
  hl::component_of<hl::RigidBody>(*player[0], "RigidBody").drag = drag;
}
void Gameplay1::BrakeDown() { set_brake_drag(kBrakeHeldDrag); }
void Gameplay1::BrakeUp() { set_brake_drag(kBrakeReleasedDrag); }

void Gameplay1::TruckHorn() { Horn->play(); }
void Gameplay1::TruckHornstop() { Horn->stop(); }

void Gameplay1::Steering() { keys::store_control_scheme(keys::SteeringWheel); }
void Gameplay1::Touch() { keys::store_control_scheme(keys::TouchButtons); }
void Gameplay1::tilt() { keys::store_control_scheme(keys::Tilt); }

// Hides the child that the scripted stop of level 1 switches on.
void Gameplay1::dely() { player[0]->child(1).set_active(false); }

// ---- outcome and navigation --------------------------------------------------------------

void Gameplay1::dely2() {
  panels[5]->set_active(true);
  // Cash and unlock are stored before the panel flow starts, so neither depends on the flow
  // reaching its end. The key is the prefix plus the zero-based number: level 3 sets
  // "UnlockLevelM23" to 1.
  keys::add_cash(kLevelReward);
  hl::prefs::set_int(keys::numbered(keys::UnlockLevelM2, mode2::level_number()), 1);
  start_sequence(delay3());
  show_bottom_left_banner();
}

// Player1 sets last_failure before calling this, so the reason is known by the time panel 3
// replaces the wait panel.
void Gameplay1::fail1() {
  panels[5]->set_active(true);
  start_sequence(fail2());
  show_bottom_left_banner();
}

// The pause flow: panel 2 replaces the wait panel after six seconds, and Resume closes it.
void Gameplay1::delay() {
  panels[5]->set_active(true);
  start_sequence(Delay_Next());
  show_bottom_left_banner();
}

void Gameplay1::Resume() {
  hl::time::set_time_scale(1.0f);
  panels[2]->set_active(false);
  hide_bottom_left_banner();
}

void Gameplay1::Next() {
  start_sequence(NxtDly());
  panels[5]->set_active(true);
}

void Gameplay1::home() {
  panels[5]->set_active(true);
  start_sequence(H_Dly());
}

void Gameplay1::Restart() {
  panels[5]->set_active(true);
  start_sequence(R_Dly());
}

// The final step comes six seconds after the start, whatever the ad request does. The function is
// taken by value so that the coroutine keeps its own copy across both waits; a reference could
// outlive the caller's temporary.
hl::Sequence Gameplay1::panel_flow(std::function<void()> final_step) {
  co_await hl::wait(2.0);
  with_facade([](CallAds& a) { a.showAdmobInterstitial(); });
  co_await hl::wait(4.0);
  final_step();
}

void Gameplay1::swap_wait_panel_for(int panel) {
  panels[5]->set_active(false);
  panels[panel]->set_active(true);
}

// Decided at the final step, with the level number of that moment.
void Gameplay1::next_level_step() {
  // The size is made signed before subtracting, so an empty list gives -1 and leads to the main
  // menu. With four levels the last is 3: level 2 moves on to 3, level 3 goes to the menu.
  const long long last = static_cast<long long>(Levels.size()) - 1;
  if (mode2::level_number() < last) {
    hl::time::set_time_scale(1.0f);
    // Must come before the load, because start() in the reloaded scene reads this number to choose
    // the level.
    selection::LevelSelection1::LevelNo += 1;
    hl::scenes::load(hl::scenes::active_build_index());
  } else {
    hl::scenes::load(kMainMenu);
    hide_bottom_left_banner();
  }
}

hl::Sequence Gameplay1::delay3() {
  // Not a coroutine itself: it only builds the flow and passes it on, so the lambda is copied into
  // panel_flow before this function returns.
  return panel_flow([this] { swap_wait_panel_for(0); });
}
hl::Sequence Gameplay1::fail2() {
  return panel_flow([this] { swap_wait_panel_for(3); });
}
hl::Sequence Gameplay1::Delay_Next() {
  return panel_flow([this] { swap_wait_panel_for(2); });
}
hl::Sequence Gameplay1::NxtDly() {
  return panel_flow([this] { next_level_step(); });
}
hl::Sequence Gameplay1::H_Dly() {
  return panel_flow([] { hl::scenes::load(kMainMenu); });
}
hl::Sequence Gameplay1::R_Dly() {
  return panel_flow([] { hl::scenes::load(hl::scenes::active_build_index()); });
}

// The strings are the names by which members are found, as in invoke("dely1"), so they must stay
// as they are when a C++ member is renamed. last_failure is left out because Player1 fills it
// during play.
HAULAGE_REGISTER(Gameplay1, t) {
  t.field("player", &Gameplay1::player).field("posstart", &Gameplay1::posstart);
  t.field("posend", &Gameplay1::posend).field("Asset", &Gameplay1::Asset);
  t.field("Levels", &Gameplay1::Levels).field("panels", &Gameplay1::panels);
  t.field("parking", &Gameplay1::parking).field("aerow", &Gameplay1::aerow);
  t.field("posfake", &Gameplay1::posfake).field("posorg", &Gameplay1::posorg);
  t.field("partical", &Gameplay1::partical).field("anim", &Gameplay1::anim);
  t.field("terian", &Gameplay1::terian).field("chkpoint", &Gameplay1::chkpoint);
  t.field("Horn", &Gameplay1::Horn).field("fan", &Gameplay1::fan);
  t.method("dely1", &Gameplay1::dely1).method("dealy2", &Gameplay1::dealy2);
  t.method("BrakeDown", &Gameplay1::BrakeDown).method("BrakeUp", &Gameplay1::BrakeUp);
  t.method("TruckHorn", &Gameplay1::TruckHorn).method("TruckHornstop", &Gameplay1::TruckHornstop);
  t.method("Steering", &Gameplay1::Steering)
      .method("Touch", &Gameplay1::Touch)
      .method("tilt", &Gameplay1::tilt);
  t.method("dely", &Gameplay1::dely);
  t.method("dely2", &Gameplay1::dely2).method("fail1", &Gameplay1::fail1).method("delay", &Gameplay1::delay);
  t.method("Resume", &Gameplay1::Resume).method("Next", &Gameplay1::Next);
  t.method("home", &Gameplay1::home).method("Restart", &Gameplay1::Restart);
}

}  // namespace haulage
