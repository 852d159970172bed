// The moments of a level that the game shows by a panel (a level completed, a level failed),
// named by the script field that holds the panel, so that the sound plays when the panel appears
// without the window knowing the game's scripts.
#pragma once

#include <string>

namespace hl {

struct SoundCue {
  enum class Moment { success, failure };
  std::string script;  // a script type, as scene files name it
  std::string field;   // its field that holds the panel: an object, or a list of objects
  int index = 0;       // the entry of a list
  Moment moment = Moment::success;
};

}  // namespace hl
