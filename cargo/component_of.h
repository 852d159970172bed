// A component that the scene must give an object, looked up at the moment of use. A missing one
// is a scene fault: it throws hl::ScriptError, which stops the handler and is logged.
#pragma once

#include <string>

#include "platform/engine.h"

namespace haulage {

template <class T>
T& component_of(hl::GameObject& object, const char* what) {
  if (T* c = object.get_component<T>()) return *c;
  throw hl::ScriptError("'" + object.path() + "' has no " + what);
}

}  // namespace haulage
