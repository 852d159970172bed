// An on-screen countdown: counts its seconds down to zero in game time and shows what is left
// as minutes and seconds. It only displays; reaching zero changes nothing else in the level.
#pragma once

#include "hl/engine.h"

namespace haulage {

class Timer : public hl::Script {
 public:
  float timeValue = 10.0f;  // seconds left
  hl::Ref<hl::Text> timerText;
  hl::RefList<hl::GameObject> btn;  // kept for the scene; the countdown does not use it

  void update() override;

 private:
  hl::Sequence _Timer();
  void DisplayTime(float timeToDisplay);
};

}  // namespace haulage
