#include "cargo/TrafficScript.h"

#include "hl/reflect.h"

namespace haulage {

void TrafficScript::set_moving(bool moving) {
  hl::component_of<hl::WaypointFollower>(object(), "WaypointFollower").set_enabled(moving);
  hl::component_of<hl::Animator>(object().child(0), "Animator").set_enabled(moving);
}

void TrafficScript::on_trigger_stay(hl::BoxCollider& other) {
  if (other.compare_tag("Player1") || other.compare_tag("Player2")) set_moving(false);
}

void TrafficScript::on_trigger_exit(hl::BoxCollider& other) {
  start_sequence(LeaveRoutine(other.object().tag()));
}

hl::Sequence TrafficScript::LeaveRoutine(std::string tag) {
  if (tag != "Player1" && tag != "Player2" && tag != "Player3") co_return;
  co_await hl::wait(kDriveOnDelay);
  // Whether a player is still inside is not checked: its next stay stops the vehicle again.
  set_moving(true);
}

HAULAGE_REGISTER(TrafficScript, t) { (void)t; }

}  // namespace haulage
