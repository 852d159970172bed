// The trigger routing of the mode-2 vehicle: each entry into a trigger volume starts a run
// chosen by the volume's tag (checkpoints, the four finishes, the scripted stops of levels 1
// and 3, failure volumes). Runs are independent and may overlap.
#pragma once

#include "hl/engine.h"

namespace haulage {

class Gameplay1;

class Player1 : public hl::Script {
 public:
  hl::Ref<Gameplay1> gameplay1;  // the scene's level controller, which holds every level object

  void on_trigger_enter(hl::BoxCollider& other) override;

 private:
  // One run for the volume `other`: its tag is tested against each row in turn.
  hl::Sequence Triggered(hl::Ref<hl::BoxCollider> other);
  Gameplay1& level() const;
  // Linear drag of the vehicle's rigid body: stopped at a finish or a scripted stop, released after.
  void set_drag(float drag);
  void place_vehicle_on(hl::GameObject& pose);
};

}  // namespace haulage
