// What the heads-up display says, from what the level controllers know: the balance, the
// vehicle's speed, the objective and the next target while the player drives, and, once the level
// is over, what happened and what it paid. It only reads the scene.
#pragma once

#include "hl/engine.h"
#include "hl/hud.h"

namespace haulage {

// Fills what the game knows of `hud` (everything but the route, the map's blocks and when the
// outcome came up) from the live cargo or mode-2 level controller; out of a level, or when the
// scene lacks what a level has, the HUD shows nothing.
void describe_hud(hl::Engine& engine, hl::Hud& hud);

// What a failure volume's tag (cargo) or name (mode 2) means to the player, in a sentence; empty
// when the volume is not known.
[[nodiscard]] std::string failure_reason(std::string_view volume);

}  // namespace haulage
