// The level selections of the two play modes: entries open by the completion flags of the
// previous level, and choosing a level shows the loading panel, waits 2 s, requests an
// interstitial, waits 5 s and loads the mode's level scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hl/engine.h"
#include "state/selections.h"

namespace haulage {

// What both level selections share; each mode gives its key prefix and its level scene.
class LevelSelectionPanel : public hl::Script {
 public:
  hl::RefList<hl::GameObject> Lockbtn;  // lock overlays, entry i hidden when entry i opens
  hl::RefList<hl::Button> UnLockbtn;    // level buttons, entry i made interactable when it opens
  hl::Ref<hl::GameObject> LevelPanel;   // touched by no handler
  hl::Ref<hl::GameObject> LoadingPanel;
  hl::Ref<hl::Text> TotalCoins;

  void start() override;

 protected:
  LevelSelectionPanel(std::string_view unlock_prefix, std::string_view level_scene)
      : unlock_prefix_(unlock_prefix), level_scene_(level_scene) {}
  void choose(std::int32_t& level_no, int No);

 private:
  void UnlockLevels();
  hl::Sequence Delay_Next();

  std::string unlock_prefix_;
  std::string level_scene_;
};

// Cargo mode: "UnlockLevel"+i, `LevelSelection::LevelNo`, "GamePlaySecne".
class LevelSelection : public LevelSelectionPanel, public selection::LevelSelection {
 public:
  LevelSelection();
  void LevelSelect(int No);
  void Back();
};

// Mode 2: "UnlockLevelM2"+i, `LevelSelection1::LevelNo`, "Gameplay".
class LevelSelection1 : public LevelSelectionPanel, public selection::LevelSelection1 {
 public:
  LevelSelection1();
  void LevelSelect(int No);
  void Back1();
};

}  // namespace haulage
