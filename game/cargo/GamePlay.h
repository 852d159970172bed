// The level controller of the cargo scene "GamePlaySecne": sets up the chosen level and
// vehicle, runs the in-level controls, the scripted scenes of the ten levels, and the
// completion, failure and navigation flows with their wait panels and interstitials.
#pragma once

#include <string>

#include "hl/engine.h"

namespace haulage {

class GamePlay : public hl::Script {
 public:
  // Every field is wired in the scene; level arrays are indexed by the level number
  // (LevelSelection.LevelNo), `player` by the vehicle index (Garage._index).
  hl::Ref<hl::GameObject> LvlFailPan;
  hl::Ref<hl::GameObject> LevelEndPanel;
  hl::Ref<hl::GameObject> VehicleCam;  // carries the camera that follows the vehicle
  hl::Ref<hl::GameObject> City;        // template; a copy is made at the start
  hl::Ref<hl::GameObject> SpeedBtnPanel;
  hl::Ref<hl::GameObject> FadePanelLoading;
  hl::Ref<hl::GameObject> Controllerbtn;
  hl::Ref<hl::GameObject> SettingPanel;
  hl::Ref<hl::GameObject> PausePanel;
  hl::Ref<hl::GameObject> HandleHigh;  // shown while the low maximum speed is in force
  hl::Ref<hl::GameObject> HandleLow;   // shown while the high maximum speed is in force
  hl::Ref<hl::GameObject> FadePanelUnload;
  hl::Ref<hl::GameObject> FadePanel;
  hl::Ref<hl::GameObject> L2CAnim;
  hl::Ref<hl::GameObject> CamAnimLoad;
  hl::Ref<hl::GameObject> generator;
  hl::Ref<hl::GameObject> LoadPan;
  hl::RefList<hl::GameObject> player;
  hl::RefList<hl::GameObject> pos;
  hl::RefList<hl::GameObject> levels;
  hl::RefList<hl::GameObject> DropPoint;
  hl::RefList<hl::GameObject> LvlEndAnim;
  hl::RefList<hl::GameObject> DoorTrig;  // each carries the door's animator
  hl::RefList<hl::GameObject> UnloadItem;
  hl::Ref<hl::AudioSource> Gameaudio;  // the horn

  // The tag of the failure volume that ended the level, for the failure panel to say what
  // happened; empty when the level did not end that way.
  std::string last_failure;

  // Maximum speeds of the two positions of the speed lever, in the driving controller's unit.
  static constexpr float kHighSpeed = 40.0f;
  static constexpr float kLowSpeed = 20.0f;
  static constexpr int kLevelReward = 1000;
  // Every panel flow waits this long after its press before it asks for an interstitial.
  static constexpr double kWaitBeforeAd = 2.0;
  static constexpr const char* kMainMenu = "MainMenu";

  void start() override;

  // Control scheme.
  void Steering();
  void Touch();
  void tilt();
  // Driving.
  void Hornbtn();
  void HighSpeed();
  void LowSpeed();
  // Settings and pause.
  void Settingbtn();
  void SettingPanSavebtn();
  void dely();
  void Resumebtn();

  // Outcome and navigation.
  void dely2();
  void fail();
  void NextLevel();
  void Levels();
  void Home();
  void Reply();

  // Scripted scenes, started by the vehicle's trigger routine.
  void LevelEnd();
  void L2CowAnim();
  void L2Fun();
  void Level3();
  void Level4();
  void Level5Anim();
  void Level6();
  void Level7();
  void Level8();
  void Level9();
  void Level10GeneratorAnim();
  void Level10();

  // The vehicle in use and the cargo slot of the level being played.
  [[nodiscard]] hl::GameObject& vehicle() const;
  [[nodiscard]] hl::GameObject& cargo_slot() const;
  [[nodiscard]] hl::Camera& vehicle_camera() const;

 private:
  enum class Cargo { loading, unloading };

  // A panel flow: wait, ask for an interstitial, wait again, then its final step.
  hl::Sequence panel_flow(double wait_after_ad, void (GamePlay::*final_step)());
  void swap_wait_panel_for(hl::GameObject& panel);
  void show_pause_panel();
  void show_level_end_panel();
  void show_fail_panel();
  void go_on_after_level();  // the next level by reload, or the main menu after the last
  void load_main_menu();
  void reload_level();

  hl::Sequence delay1();
  hl::Sequence Delay_Comp();
  hl::Sequence fail1();
  hl::Sequence NxtDly();
  hl::Sequence H_Help();
  hl::Sequence R_Help();

  hl::Sequence DelayorForLevelEnd();
  hl::Sequence DelayFL2CowAnim();
  hl::Sequence DelayForLevel2();
  hl::Sequence DelayForLevel3();
  hl::Sequence DelayForLevel4();
  hl::Sequence DelayForLevel5();
  hl::Sequence DelayFoeLevel6();
  hl::Sequence DelayFoeLevel7();
  hl::Sequence DelayFoeLevel8();
  hl::Sequence DelayFoeLevel9();
  hl::Sequence GeneratoeDelay();
  hl::Sequence Level10Delay();
  // The closing scene shared by the end sequences of levels 1 to 9: the level's own camera
  // scene, then a fade under which the cargo goes on or off the vehicle, then completion.
  hl::Sequence closing_scene(double scene_seconds, Cargo cargo, double last_wait);

  void request_interstitial();
  void show_rectangle_banner();
  void hide_rectangle_banner();
};

}  // namespace haulage
