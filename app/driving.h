// What a run keeps for driving: the physics (once switched on), the player's input and the UI
// pointer. Scenario commands feed them; the window, when there is one, feeds them too.
#pragma once

#include <memory>

#include "app/scenario.h"
#include "platform/driving_input.h"
#include "platform/physics.h"
#include "platform/ui_input.h"

namespace hl {

struct DrivingRig {
  std::shared_ptr<Physics> physics;  // null until switched on
  std::shared_ptr<DrivingInput> input = std::make_shared<DrivingInput>();
  UiPointer ui;
  glm::vec2 primary{0.5f};  // where finger 0 (the mouse) was last, screen fractions
  bool primary_down = false;
  glm::vec2 screen{1280.0f, 720.0f};  // pixels: a headless run plays on a 1280x720 screen
};

// The run's rig; created with the engine, its input applied at the start of every frame.
DrivingRig& driving_rig(ScenarioRunner& runner);
// Switches the physics on for the rest of the run (once).
Physics& enable_physics(ScenarioRunner& runner);
// Finger 0 is also the pointer the scripts read and the UI's: it presses buttons and drags
// sliders as a player's would, and its movement is the "Mouse X" axis.
void primary_touch(Engine& engine, DrivingRig& rig, glm::vec2 position, bool down);

}  // namespace hl
