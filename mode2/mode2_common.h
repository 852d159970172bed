// Small pieces the mode-2 scripts share: the level number, components the scene must provide,
// placing the vehicle on a pose, and ad requests through the facade.
#pragma once

#include <string>

#include "ads/CallAds.h"
#include "platform/engine.h"
#include "state/selections.h"

namespace haulage::mode2 {

// The mode-2 level being played, zero-based.
inline int level_number() { return selection::LevelSelection1::LevelNo; }

// A component the scene must give `object`. A missing one is a scene fault: it throws
// hl::ScriptError, which stops the handler and is logged.
template <class T>
T& component_of(hl::GameObject& object, const char* what) {
  if (T* c = object.get_component<T>()) return *c;
  throw hl::ScriptError("'" + object.path() + "' has no " + what);
}

// Copies the world position of `pose` onto `vehicle`, then its world rotation.
inline void place_on(hl::GameObject& vehicle, const hl::GameObject& pose) {
  vehicle.set_position(pose.position());
  vehicle.set_rotation(pose.rotation());
}

// Asks the facade for a placement; does nothing while no facade has registered itself.
template <class F>
void ads(F&& request) {
  if (CallAds* facade = CallAds::instance.get()) request(*facade);
}

}  // namespace haulage::mode2
