// Turns its object about its own up axis while the pointer is dragged sideways, and lets it
// drift on slowly in the last direction after the drag ends.
#pragma once

#include "hl/engine.h"

namespace haulage {

class camerascript : public hl::Script {
 public:
  void start() override;
  void update() override;

  // The horizontal pointer movement of the previous held frame, negated.
  float f_lastX = 0.0f;
  // The turn step of the current frame in degrees; 0 means at rest.
  float f_difX = 0.5f;
  // Sign of the last turn.
  int i_direction = 1;
};

// Two pairs of hint arrows that blink in turn, each pair shown for half a second.
class ArrowScript : public hl::Script {
 public:
  hl::Ref<hl::GameObject> Arrow1;
  hl::Ref<hl::GameObject> Arrow2;
  hl::Ref<hl::GameObject> Arrow3;
  hl::Ref<hl::GameObject> Arrow4;

  void start() override;

 private:
  hl::Sequence ArrowTimeDelay();
  void run_arrows();
};

}  // namespace haulage
