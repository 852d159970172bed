// The level controller of the mode-2 scene "Gameplay": activates the chosen level, places the
// vehicle, plays the level's opening and then hands the vehicle to the player; runs the intro
// skip, the in-level controls, and the completion, failure, pause and navigation panel flows.
#pragma once

#include <functional>
#include <string>

#include "hl/engine.h"

namespace haulage {

class Gameplay1 : public hl::Script {
 public:
  // Every field is wired in the scene. Per-level arrays are indexed by the mode-2 level number
  // (LevelSelection1.LevelNo); the other arrays by the fixed indices the scene is built for.
  hl::RefList<hl::GameObject> player;    // entry 0 is the vehicle of every level
  hl::RefList<hl::GameObject> posstart;  // start pose per level
  hl::RefList<hl::GameObject> posend;    // end pose per level, taken at the finish
  hl::RefList<hl::GameObject> Asset;     // 0..21: level objects switched by index
  hl::RefList<hl::GameObject> Levels;    // level roots; the length is the number of levels
  hl::RefList<hl::GameObject> panels;    // 0 complete, 1 stop notice, 2 pause, 3 failed, 5 wait
  hl::RefList<hl::GameObject> parking;   // parking markers of levels 0, 2 and 3
  hl::RefList<hl::GameObject> aerow;     // direction arrows
  hl::RefList<hl::GameObject> posfake;   // poses of the scripted stops of levels 1 and 3
  hl::RefList<hl::GameObject> posorg;    // pose at the end of the stop of level 1
  hl::RefList<hl::GameObject> partical;  // effects of the stop of level 3
  hl::RefList<hl::GameObject> anim;      // opening content per level, hidden by the intro skip
  hl::RefList<hl::GameObject> terian;    // 0 the opening terrain, 1 the driving terrain
  hl::RefList<hl::GameObject> chkpoint;  // checkpoint set per level
  hl::Ref<hl::AudioSource> Horn;
  hl::RefList<hl::GameObject> fan;

  static constexpr int kLevelReward = 500;
  // The name of the failure volume that ended the level, for the failure panel to say what
  // happened; empty when the level did not end that way.
  std::string last_failure;

  void start() override;

  // Set-up and the intro skip.
  void dely1();
  void dealy2();
  // In-level controls.
  void BrakeDown();
  void BrakeUp();
  void TruckHorn();
  void TruckHornstop();
  void Steering();
  void Touch();
  void tilt();
  void dely();

  // Outcome and navigation.
  void dely2();
  void fail1();
  void delay();
  void Resume();
  void Next();
  void home();
  void Restart();

  // The camera component on Asset[0] that follows the vehicle while the player drives.
  hl::Camera& driving_camera();

 private:
  hl::Sequence DelayForL0Anim();
  hl::Sequence DelayForL1Anim();
  hl::Sequence DelayForL2Anim();
  hl::Sequence DelayForL3Anim();

  hl::Sequence delay3();
  hl::Sequence fail2();
  hl::Sequence Delay_Next();
  hl::Sequence NxtDly();
  hl::Sequence H_Dly();
  hl::Sequence R_Dly();
  // The shape every panel flow shares: 2 s behind the wait panel, an interstitial, 4 s more,
  // then the flow's own final step.
  hl::Sequence panel_flow(std::function<void()> final_step);
  void swap_wait_panel_for(int panel);
  void next_level_step();
  void set_brake_drag(float drag);
};

}  // namespace haulage
