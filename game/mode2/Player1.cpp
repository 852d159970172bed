/*
 * Turns the vehicle's entry into a trigger volume into a timed run picked by the volume's tag.
 * Finishes and scripted stops raise the drag, move the vehicle to a prepared pose and swap level
 * objects around a wait. A finish then calls dely2 on the level controller, a failure calls fail1,
 * and a scripted stop lowers the drag again so that driving goes on. All level objects are reached
 * through the wired Gameplay1.
 */
#include "mode2/Player1.h"

#include "hl/reflect.h"
#include "mode2/Gameplay1.h"
#include "mode2/mode2_common.h"

namespace haulage {

namespace {
// Placing the vehicle sets only its position and rotation, so this high drag is what takes its
// speed away.
constexpr float kStoppedDrag = 12.0f;
constexpr float kReleasedDrag = 0.01f;
}  // namespace

// The run outlasts this call, so it gets a Ref to the collider instead of the plain reference.
void Player1::on_trigger_enter(hl::BoxCollider& other) { start_sequence(Triggered(&other)); }

Gameplay1& Player1::level() const { return *gameplay1; }

void Player1::set_drag(float drag) { hl::component_of<hl::RigidBody>(object(), "RigidBody").drag = drag; }

void Player1::place_vehicle_on(hl::GameObject& pose) { mode2::place_on(*level().player[0], pose); }

// A volume carries one tag, so at most one row acts; the rows are tested in this order, each
// after the waits of the rows before it. Level objects are looked up afresh after every wait.
hl::Sequence Player1::Triggered(hl::Ref<hl::BoxCollider> other) {
  if (other->compare_tag("chek")) {
    // A checkpoint counts once per scene: its collider stays off from now on.
    other->set_enabled(false);
    // Child 1 stands in for child 0 for 1.5 seconds, then both are off.
    other->object().child(0).set_active(false);
    other->object().child(1).set_active(true);
    co_await hl::wait(1.5);
    other->object().child(1).set_active(false);
  }
  // Tags count levels from one while level_number() counts from zero, so this is the finish of
  // level 0. The spelling and spacing must match the scene's tags exactly.
  if (other->compare_tag("L1 finsh")) {
    set_drag(kStoppedDrag);
    level().parking[0]->set_active(false);
    place_vehicle_on(*level().posend[mode2::level_number()]);
    level().Asset[3]->set_active(true);
    level().Asset[18]->set_active(false);
    level().Asset[1]->set_active(false);
    co_await hl::wait(33.0);
    level().Asset[1]->set_active(false);
    level().Asset[3]->set_active(false);
    // dely2 adds its own six seconds of wait panel, so the completion panel appears 39 seconds
    // after the vehicle entered.
    level().dely2();
  }
  if (other->compare_tag("fail")) {
    // Set before fail1 so that the failure flow has the reason from its start.
    level().last_failure = other->object().name();
    level().fail1();
  }
  if (other->compare_tag("L2 finsh")) {
    set_drag(kStoppedDrag);
    // Undoes what the scripted stop of this level switched on.
    level().Asset[10]->set_active(false);
    place_vehicle_on(*level().posend[mode2::level_number()]);
    level().Asset[7]->set_active(true);
    level().Asset[1]->set_active(false);
    level().Asset[8]->set_active(false);
    co_await hl::wait(52.0);
    level().Asset[7]->set_active(false);
    level().dely2();
  }
  if (other->compare_tag("L2 flower")) {
    set_drag(kStoppedDrag);
    place_vehicle_on(*level().posfake[0]);
    level().Asset[6]->set_active(true);
    level().Asset[1]->set_active(false);
    level().Asset[11]->set_active(false);
    // The driving camera is off for the 24 seconds of the stop and comes back before the vehicle
    // is moved to its leaving pose.
    level().driving_camera().set_enabled(false);
    co_await hl::wait(24.0);
    level().driving_camera().set_enabled(true);
    level().terian[0]->set_active(false);
    level().terian[1]->set_active(true);
    level().Asset[10]->set_active(true);
    place_vehicle_on(*level().posorg[0]);
    level().player[0]->child(1).set_active(true);
    level().Asset[1]->set_active(true);
    level().Asset[6]->set_active(false);
    level().Asset[18]->set_active(true);
    // Released last, once the vehicle stands on its new pose and the level objects are back for
    // driving.
    set_drag(kReleasedDrag);
  }
  if (other->compare_tag("L3finsh")) {
    set_drag(kStoppedDrag);
    level().parking[1]->set_active(false);
    place_vehicle_on(*level().posend[mode2::level_number()]);
    level().Asset[13]->set_active(true);
    level().Asset[18]->set_active(false);
    level().Asset[1]->set_active(false);
    co_await hl::wait(29.0);
    level().Asset[13]->set_active(false);
    level().dely2();
  }
  if (other->compare_tag("postruck")) {
    // The high drag holds through all three waits, 5.5 seconds in total; the vehicle is moved
    // after the first 1.5.
    set_drag(kStoppedDrag);
    level().partical[0]->set_active(true);
    level().aerow[1]->set_active(true);
    co_await hl::wait(1.5);
    level().Asset[15]->set_active(false);
    place_vehicle_on(*level().posfake[1]);
    level().panels[1]->set_active(true);
    co_await hl::wait(3.0);
    level().partical[1]->set_active(true);
    level().panels[1]->set_active(false);
    co_await hl::wait(1.0);
    set_drag(kReleasedDrag);
  }
  if (other->compare_tag("L4finsh")) {
    set_drag(kStoppedDrag);
    level().parking[2]->set_active(false);
    place_vehicle_on(*level().posend[mode2::level_number()]);
    level().Asset[16]->set_active(true);
    level().Asset[1]->set_active(false);
    co_await hl::wait(35.0);
    level().Asset[16]->set_active(false);
    level().dely2();
  }
}

HAULAGE_REGISTER(Player1, t) { t.field("gameplay1", &Player1::gameplay1); }

}  // namespace haulage
