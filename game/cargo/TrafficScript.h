// A traffic vehicle that waits while a player vehicle is next to it: it stands still with its
// animation stopped while a player stays in its volume, and drives on 3 s after one leaves.
#pragma once

#include <string>

#include "hl/engine.h"

namespace haulage {

class TrafficScript : public hl::Script {
 public:
  static constexpr double kDriveOnDelay = 3.0;  // game-time seconds after a player leaves

  void on_trigger_stay(hl::BoxCollider& other) override;
  void on_trigger_exit(hl::BoxCollider& other) override;

 private:
  hl::Sequence LeaveRoutine(std::string tag);
  void set_moving(bool moving);
};

}  // namespace haulage
