/*
 * Moves between the garage, the mode selection and the two level selections by switching panels of
 * the running main menu, so `Mainmenuscript::instance` must be set before one of these buttons is
 * pressed.
 */
#include "frontend/Modeselectionscript.h"

#include "frontend/Mainmenuscript.h"
#include "frontend/common.h"
#include "hl/reflect.h"

namespace haulage {

void Modeselectionscript::start() { front::show_coins(*TotalCoins); }

void Modeselectionscript::Backbtn() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.Garage->set_active(true);
  menu.ModeSelect->set_active(false);
}

// Hides the garage as well, because Garage::load() opens the mode selection without hiding it;
// otherwise it would stay active behind the level list.
void Modeselectionscript::CargoModebtn() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.ModeSelect->set_active(false);
  menu.LevelSelect->set_active(true);
  menu.Garage->set_active(false);
}

void Modeselectionscript::mode2() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.ModeSelect->set_active(false);
  menu.LevelSelect1->set_active(true);
  menu.Garage->set_active(false);
}

void Modeselectionscript::AdGamebtn() { hl::app::open_url(hl::app::setting("mode_promoted_app_url")); }

HAULAGE_REGISTER(Modeselectionscript, t) {
  t.field("TotalCoins", &Modeselectionscript::TotalCoins);
  t.method("Backbtn", &Modeselectionscript::Backbtn)
      .method("CargoModebtn", &Modeselectionscript::CargoModebtn);
  t.method("mode2", &Modeselectionscript::mode2).method("AdGamebtn", &Modeselectionscript::AdGamebtn);
}

}  // namespace haulage
