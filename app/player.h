// What a run keeps of its player: the driving set-up (its physics once switched on), the driving
// input, the UI pointer, the screen, the sandbox screens a player answers, and the store's host. Whatever the
// player does reaches the game through play_input(), from the window and from a scenario's input lines alike,
// and a recording of the session, when one is kept, takes it down there.
#pragma once

#include <memory>

#include "hl/driving_input.h"
#include "hl/physics.h"
#include "hl/player_input.h"
#include "hl/sandbox.h"
#include "hl/ui_input.h"
#include "scenario.h"

namespace hl {

class Recorder;

struct Player {
  std::shared_ptr<Driving> driving;  // set up with the engine
  std::shared_ptr<DrivingInput> input = std::make_shared<DrivingInput>();
  UiPointer ui;
  PrimaryPointer primary;                       // finger 0
  Display display = input::Screen{}.display();  // a headless run plays on a 1280x720 screen
  ads::SandboxAdService* ads = nullptr;
  consent::SandboxConsentService* consent = nullptr;
  Recorder* recorder = nullptr;     // the session's recording, if one is kept
  StoreHost* store_host = nullptr;  // flushed when the app goes to the background, if there is one

  // The physics, or null until switched on.
  [[nodiscard]] Physics* physics() const { return driving ? driving->physics() : nullptr; }
};

// Carries out what the player did, now, and takes it down in the recording.
void play_input(Engine& engine, Player& player, const PlayerInput& input);

// The run's player; created with the engine, driving set up as the window sets it up.
Player& player_of(ScenarioRunner& runner);
// Switches the physics on for the rest of the run (once).
Physics& enable_physics(ScenarioRunner& runner);

}  // namespace hl
