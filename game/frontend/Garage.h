// The garages: vehicles shown one at a time with their price or an owned mark, paging, buying
// with coins, and (in the main menu's garage) coins for watching a rewarded video. The shown
// index is the vehicle selection. Both garages share the "Vehicle"+n ownership keys.
#pragma once

#include "hl/engine.h"
#include "state/selections.h"

namespace haulage {

// The garage panel of the main menu. Paging is bounded and hides its buttons.
class Garage : public hl::Script, public selection::Garage {
 public:
  hl::RefList<hl::GameObject> Panel;    // 0: not enough coins, 1: bought
  hl::RefList<hl::GameObject> Vehicle;  // display models, one per index
  hl::List<int> VehiclePrice;           // coins, one per index
  hl::Ref<hl::GameObject> buyButton;
  hl::Ref<hl::GameObject> selectButton;
  hl::Ref<hl::GameObject> Nextbtn;
  hl::Ref<hl::GameObject> Previousbtn;
  hl::Ref<hl::GameObject> AdBtn;  // shown and hidden with buyButton
  hl::Ref<hl::Text> totalCoins;
  hl::Ref<hl::Text> price;

  void start() override;

  void SetVehicle();
  void Prevoius();
  void Next();
  void Buy();
  void reward();
  void Ok();
  void load();
  void BackButtone();

 private:
  void DisableAllVehicles();
};

// The garage of a scene of its own: a click sound, wrap-around paging, no rewarded video; its
// go-on and back buttons load "Levelselection" and "Modeselection".
class GarageM1 : public hl::Script, public selection::GarageM1 {
 public:
  hl::RefList<hl::GameObject> Panel;  // 0: not enough coins, 1: bought
  hl::RefList<hl::GameObject> Vehicle;
  hl::List<int> VehiclePrice;
  hl::Ref<hl::GameObject> selectButton;
  hl::Ref<hl::GameObject> buyButton;
  hl::Ref<hl::GameObject> Prvoius;  // touched by no handler
  hl::Ref<hl::GameObject> Nexxt;    // touched by no handler
  hl::Ref<hl::Text> totalCoins;
  hl::Ref<hl::Text> price;
  hl::Ref<hl::AudioSource> buttonsound;

  void start() override;

  void SetVehicle();
  void Prevoius();
  void Next();
  void Buy();
  void SelectVehicle();
  void Back();
  void clicksound();
  void ok();

 private:
  void DisableAllVehicles();
  void PlayClickSound();
};

}  // namespace haulage
