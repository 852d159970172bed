// The main menu: one scene of panels (menu, settings and exit dialogs, garage, mode selection,
// the two level selections) that this script owns and switches, the music volume, the coin
// balance, the menu's banners, the links and the control-scheme choice.
#pragma once

#include "hl/engine.h"

namespace haulage {

class Mainmenuscript : public hl::Script {
 public:
  hl::Ref<hl::GameObject> SettingPanel;
  hl::Ref<hl::GameObject> ExitPanel;
  hl::Ref<hl::GameObject> MainmenuPanel;  // the menu's buttons, hidden while a dialog is open
  hl::Ref<hl::GameObject> MainMneu;       // the whole menu screen, hidden from the garage on
  hl::Ref<hl::GameObject> ModeSelect;
  hl::Ref<hl::GameObject> LevelSelect;   // cargo mode
  hl::Ref<hl::GameObject> LevelSelect1;  // mode 2
  hl::Ref<hl::GameObject> Garage;
  hl::Ref<hl::GameObject> LoadingPanel;  // touched by no handler
  // 0 shows normally, 1 while the play button's delay runs.
  hl::RefList<hl::GameObject> muz;
  hl::Ref<hl::Text> totalCoins;
  hl::Ref<hl::Slider> MusciSlider;

  // The running main menu; the panels of the same scene switch panels through it. Reads empty
  // once its scene is gone.
  static inline hl::Ref<Mainmenuscript> instance;

  void start() override;

  void MusicControl();
  void playbtn();
  void Delay_Next();
  void Exitbtn();
  void yesbtn();
  void Nobtn();
  void btn();
  void Settingbtn();
  void Savebtn();
  void PP();
  void RateUs();
  void MoreGames();
  void LinkBtn();
  void Steering();
  void Touch();
  void tilt();
};

}  // namespace haulage
