// What a run keeps for driving: the driving set-up (its physics once switched on), the player's
// input and the UI pointer. Scenario commands feed them; the window, when there is one, feeds them
// too.
#pragma once

#include <memory>

#include "hl/driving_input.h"
#include "hl/physics.h"
#include "hl/ui_input.h"
#include "scenario.h"

namespace hl {

struct DrivingRig {
  std::shared_ptr<Driving> driving;  // set up with the engine, the physics off
  std::shared_ptr<DrivingInput> input = std::make_shared<DrivingInput>();
  UiPointer ui;
  PrimaryPointer primary;             // finger 0 of the touch command
  glm::vec2 screen{1280.0f, 720.0f};  // pixels: a headless run plays on a 1280x720 screen

  // The physics, or null until switched on.
  [[nodiscard]] Physics* physics() const { return driving ? driving->physics() : nullptr; }
};

// The run's rig; created with the engine, driving set up as the window sets it up.
DrivingRig& driving_rig(ScenarioRunner& runner);
// Switches the physics on for the rest of the run (once).
Physics& enable_physics(ScenarioRunner& runner);

}  // namespace hl
