// Small pieces the mode-2 scripts share: the level number and placing the vehicle on a pose.
#pragma once

#include <string>

#include "ads/CallAds.h"
#include "hl/engine.h"
#include "state/selections.h"

namespace haulage::mode2 {

// The mode-2 level being played, zero-based.
inline int level_number() { return selection::LevelSelection1::LevelNo; }

// Copies the world position of `pose` onto `vehicle`, then its world rotation.
inline void place_on(hl::GameObject& vehicle, const hl::GameObject& pose) {
  vehicle.set_position(pose.position());
  vehicle.set_rotation(pose.rotation());
}

}  // namespace haulage::mode2
