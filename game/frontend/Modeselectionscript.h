// The mode-selection panel of the main menu: cargo mode or mode 2 opens that mode's level
// selection, back returns to the garage, and a link opens a cross-promoted app.
#pragma once

#include "hl/engine.h"

namespace haulage {

class Modeselectionscript : public hl::Script {
 public:
  hl::Ref<hl::Text> TotalCoins;

  // The balance as it is the first time the panel shows in this visit of the menu.
  void start() override;

  void Backbtn();
  void CargoModebtn();
  void mode2();
  void AdGamebtn();
};

}  // namespace haulage
