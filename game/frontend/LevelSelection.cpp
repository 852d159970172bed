/*
 * Runs both level selections on one base class; the derived classes differ in the key prefix, the
 * level scene, the number they write and the panel they go back from. start() shows the coins and
 * opens the entries already earned. A choice then passes from LevelSelect() to choose(), which
 * stores the number and leaves the rest to the timed sequence Delay_Next().
 */
#include "frontend/LevelSelection.h"

#include "frontend/Mainmenuscript.h"
#include "frontend/common.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"

namespace haulage {

void LevelSelectionPanel::start() {
  // The waits of Delay_Next() run in game time and would stand still at a time scale of 0.
  hl::time::set_time_scale(1.0f);
  hl::time::set_target_frame_rate(0);
  front::show_coins(*TotalCoins);
  UnlockLevels();
}

void LevelSelectionPanel::UnlockLevels() {
  // Entry i opens once level i has been completed; nothing is ever locked here.
  for (std::size_t i = 0; i < UnLockbtn.size(); ++i) {
    const auto entry = static_cast<long long>(i);
    // Only a stored 1 opens an entry: in cargo mode, "UnlockLevel3" set to 1 opens entry 3.
    // Lockbtn is indexed alongside and needs at least as many entries as UnLockbtn.
    if (hl::prefs::get_int(keys::numbered(unlock_prefix_, static_cast<int>(i))) == 1) {
      UnLockbtn[entry]->interactable = true;
      Lockbtn[entry]->set_active(false);
    }
  }
}

// Takes the number by reference, so one body serves the separate selections of both modes.
void LevelSelectionPanel::choose(std::int32_t& level_no, int No) {
  start_sequence(Delay_Next());
  level_no = No;
  LoadingPanel->set_active(true);
  with_facade([](CallAds& ads) { ads.ShowAdmobRectangleBannerBottomLeft(); });
}

hl::Sequence LevelSelectionPanel::Delay_Next() {
  co_await hl::wait(2.0);
  front::interstitial_from_manager();
  co_await hl::wait(5.0);
  hl::scenes::load(level_scene_);
}

LevelSelection::LevelSelection() : LevelSelectionPanel(keys::UnlockLevel, "GamePlaySecne") {}

void LevelSelection::LevelSelect(int No) { choose(LevelNo, No); }

void LevelSelection::Back() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.ModeSelect->set_active(true);
  menu.LevelSelect->set_active(false);
}

LevelSelection1::LevelSelection1() : LevelSelectionPanel(keys::UnlockLevelM2, "Gameplay") {}

void LevelSelection1::LevelSelect(int No) { choose(LevelNo, No); }

void LevelSelection1::Back1() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.ModeSelect->set_active(true);
  menu.LevelSelect1->set_active(false);
}

// Both register the same fields in the same order; `LevelNo` is registered with the selections.
template <class Panel>
void describe_level_selection(hl::TypeBuilder<Panel>& t) {
  t.field("Lockbtn", &Panel::Lockbtn).field("UnLockbtn", &Panel::UnLockbtn);
  t.field("LevelPanel", &Panel::LevelPanel).field("LoadingPanel", &Panel::LoadingPanel);
  t.field("TotalCoins", &Panel::TotalCoins);
  t.method("LevelSelect", &Panel::LevelSelect);
}

HAULAGE_REGISTER(LevelSelection, t) {
  describe_level_selection(t);
  t.method("Back", &LevelSelection::Back);
}
HAULAGE_REGISTER(LevelSelection1, t) {
  describe_level_selection(t);
  t.method("Back1", &LevelSelection1::Back1);
}

}  // namespace haulage
