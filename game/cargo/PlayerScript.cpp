/*
 * Turns the tag of a volume the vehicle enters into a call on the level controller.
 * TriggerRoutine() compares the tag with the tables of end, door and failure volumes and with a
 * few single tags. End and generator volumes first brake the vehicle, take the controls away and
 * fade for a second, then hand over to a GamePlay scene; the others act at once. Leaving a volume
 * matters for two tags only.
 */
#include "cargo/PlayerScript.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "hl/reflect.h"
#include "state/selections.h"

namespace haulage {

namespace {

using Call = void (GamePlay::*)();

// End volumes, in the order they are tested, with the end sequence each starts.
constexpr std::array<std::pair<std::string_view, Call>, 10> kEndVolumes{{
    {"L1", &GamePlay::LevelEnd},
    {"L21", &GamePlay::L2Fun},
    {"L3", &GamePlay::Level3},
    {"L4Loader", &GamePlay::Level4},
    {"L5Unloader", &GamePlay::Level5Anim},
    {"L6EndTrigger", &GamePlay::Level6},
    {"L7EndTrigger", &GamePlay::Level7},
    {"L8EndTrigger", &GamePlay::Level8},
    {"L9EndTrigger", &GamePlay::Level9},
    {"L10EndTrigger", &GamePlay::Level10},
}};

constexpr std::array<std::string_view, 8> kDoorVolumes{"L2",
                                                       "L4DoorOpen",
                                                       "L5Door",
                                                       "L6DoorTrigger",
                                                       "L7DoorTrigger",
                                                       "L8DoorTrigger",
                                                       "L9DoorTrigger",
                                                       "L10DoorTrigger"};

constexpr std::array<std::string_view, 6> kFailureVolumes{"L2Water", "L3Water", "L3Space",
                                                          "L4T",     "L5Water", "L6WaterTrigger"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The whole tag must match: "L2" opens a door, while "L21" ends the level. A null result means the
// tag is no end volume, which both end_volume() and TriggerRoutine() rely on.
Call end_sequence_of(std::string_view tag) {
  for (const auto& [t, call] : kEndVolumes)
    if (t == tag) return call;
  return nullptr;
}

// End and generator volumes sit under a parent that is switched off with them.
hl::GameObject& parent_of(hl::GameObject& volume) {
  if (hl::GameObject* p = volume.parent()) return *p;
  throw hl::ScriptError("volume '" + volume.path() + "' has no parent object");
}

}  // namespace

bool PlayerScript::end_volume(std::string_view tag) { return end_sequence_of(tag) != nullptr; }
bool PlayerScript::door_volume(std::string_view tag) { return one_of(kDoorVolumes, tag); }
bool PlayerScript::failure_volume(std::string_view tag) { return one_of(kFailureVolumes, tag); }

hl::RigidBody& PlayerScript::body() const { return hl::component_of<hl::RigidBody>(object(), "RigidBody"); }

void PlayerScript::stop_under_fade(hl::GameObject& volume) {
  body().drag = kStopDrag;
  gameplay->Controllerbtn->set_active(false);
  parent_of(volume).set_active(false);
  gameplay->FadePanel->set_active(true);
}

void PlayerScript::cut_from_vehicle_camera() {
  gameplay->FadePanel->set_active(false);
  gameplay->vehicle_camera().set_enabled(false);
}

void PlayerScript::on_trigger_enter(hl::BoxCollider& other) {
  // The tag is passed as a string and the volume as a Ref because the routine can go on after this
  // callback has returned, across the fade wait.
  start_sequence(TriggerRoutine(other.object().tag(), &other.object()));
}

hl::Sequence PlayerScript::TriggerRoutine(std::string tag, hl::Ref<hl::GameObject> volume) {
  // Every step is tested in turn; a volume has one tag, so at most one acts.
  if (Call call = end_sequence_of(tag)) {
    stop_under_fade(*volume);
    co_await hl::wait(kFadeSeconds);
    cut_from_vehicle_camera();
    ((*gameplay).*call)();
  }
  if (tag == "L2Cow") {
    // Only the drag is set here; L2CowAnim() hides the controls, switches the camera and clears
    // the drag 7.3 seconds later.
    body().drag = kStopDrag;
    gameplay->L2CowAnim();
    hl::scenes::destroy(*volume);
  }
  // The tag says only that a door opens; which one follows from the level number.
  if (one_of(kDoorVolumes, tag)) {
    hl::component_of<hl::Animator>(*gameplay->DoorTrig[selection::LevelSelection::LevelNo], "Animator")
        .set_enabled(true);
  }
  if (tag == "GeneratorTrigger") {
    stop_under_fade(*volume);
    co_await hl::wait(kFadeSeconds);
    cut_from_vehicle_camera();
    gameplay->Level10GeneratorAnim();
  }
  if (one_of(kFailureVolumes, tag)) {
    volume->set_active(false);
    // Set before fail() so that the reason is in place when the failure panel comes up.
    gameplay->last_failure = tag;
    gameplay->fail();
  }
  // Children 0 to 9 are the cargo slots of the ten levels, so child 10 is a separate object;
  // leaving "L23" switches it off again.
  if (tag == "L22") gameplay->vehicle().child(10).set_active(true);
}

void PlayerScript::on_trigger_exit(hl::BoxCollider& other) {
  const std::string& tag = other.object().tag();
  if (tag == "L21") body().drag = kReleaseDrag;
  if (tag == "L23") gameplay->vehicle().child(10).set_active(false);
}

HAULAGE_REGISTER(PlayerScript, t) { t.field("gameplay", &PlayerScript::gameplay); }

}  // namespace haulage
