// The trigger routing of a cargo vehicle: every volume the vehicle enters or leaves becomes a
// call on the level controller, chosen by the volume's tag.
#pragma once

#include <string>
#include <string_view>

#include "cargo/GamePlay.h"
#include "hl/engine.h"

namespace haulage {

class PlayerScript : public hl::Script {
 public:
  hl::Ref<GamePlay> gameplay;

  // Linear drag that stops the vehicle for a scripted scene, and the drag after leaving "L21".
  static constexpr float kStopDrag = 12.0f;
  static constexpr float kReleaseDrag = 0.01f;
  // Game-time seconds of the fade after an end or generator volume, before its scene starts.
  static constexpr double kFadeSeconds = 1.0;

  // Each entry starts its own routine; routines of different entries run side by side.
  void on_trigger_enter(hl::BoxCollider& other) override;
  void on_trigger_exit(hl::BoxCollider& other) override;

  // What the volumes' tags mean to the level.
  [[nodiscard]] static bool end_volume(std::string_view tag);
  [[nodiscard]] static bool door_volume(std::string_view tag);
  [[nodiscard]] static bool failure_volume(std::string_view tag);

 private:
  hl::Sequence TriggerRoutine(std::string tag, hl::Ref<hl::GameObject> volume);
  [[nodiscard]] hl::RigidBody& body() const;
  // An end or generator volume: the vehicle brakes, the controls and the volume's parent go,
  // and the fade covers the cut; after the fade the vehicle camera gives way to the scene's.
  void stop_under_fade(hl::GameObject& volume);
  void cut_from_vehicle_camera();
};

}  // namespace haulage
