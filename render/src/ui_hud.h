// The heads-up display drawn from the engine's HUD data (hl/hud.h) alone: while driving the map
// with the route, the direction to the target beside the objective, the balance and the speed;
// once a level is over, its outcome's line above the panel's title (the coins counted up, or
// what happened) and a short effect: confetti for a completion, a red flash for a failure.
#pragma once

#include "hl/hud.h"

struct ImDrawList;
struct ImFont;

namespace hl {

// `now` in seconds on the same clock as `hud.outcome_since`; `left_floor` as hud_layout takes it.
void draw_hud(ImDrawList& dl, const ImFont& font, const Hud& hud, const Display& display, float left_floor,
              double now);

}  // namespace hl
