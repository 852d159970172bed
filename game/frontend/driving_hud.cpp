/*
 * Builds the driving display from the live game objects. describe_hud() clears the result, finds
 * the running level script and hands over to the description of cargo mode or mode 2. Both look in
 * the same order: an outcome panel first, then panels that cover the driving, then the vehicle
 * with its next target. An early return leaves the remaining fields at their cleared values, so
 * nothing carries over from the call before.
 */
#include "frontend/driving_hud.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "cargo/GamePlay.h"
#include "cargo/PlayerScript.h"
#include "mode2/Gameplay1.h"
#include "state/progress_keys.h"
#include "state/selections.h"

namespace haulage {

namespace {

// Finds the first script of type T whose object is neither destroyed nor inactive. A null result
// tells describe_hud() that this mode is not running.
template <class T>
T* live_script(hl::Engine& engine) {
  for (hl::Script* s : engine.scripts())
    if (auto* t = dynamic_cast<T*>(s); t && !t->object().destroyed() && t->object().active_in_hierarchy())
      return t;
  return nullptr;
}

// An unset reference counts as not shown.
bool shown(const hl::Ref<hl::GameObject>& o) { return o && o->active_in_hierarchy(); }

// The first volume under `root`, depth first, that is in play (active, its collider enabled) and
// whose tag passes `wanted`.
hl::GameObject* volume_under(hl::GameObject& root, const std::function<bool(const hl::GameObject&)>& wanted) {
  // An inactive object takes its children out of play too, so the whole branch can be skipped.
  if (!root.active_in_hierarchy()) return nullptr;
  if (const auto* c = root.get_component<hl::BoxCollider>();
      c && c->enabled() && c->is_trigger && wanted(root))
    return &root;
  for (const auto& child : root.children())
    if (hl::GameObject* v = volume_under(*child, wanted)) return v;
  return nullptr;
}

void drive_towards(hl::Hud& hud, const hl::GameObject& vehicle, const hl::GameObject* target,
                   std::string objective) {
  hud.driving = true;
  hud.vehicle = vehicle.position();
  glm::vec3 f = vehicle.forward();
  f.y = 0.0f;
  // Pitch is dropped so that the heading lies flat. A vehicle pointing straight up or down leaves
  // almost no length to normalize and gets +z instead of a division by zero.
  hud.heading = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0.0f, 0.0f, 1.0f);
  // The driving writes the speed along the heading; the body's velocity says the same where it
  // does not.
  float speed = 0.0f;
  if (const auto* dc = vehicle.get_component<hl::DrivingController>()) speed = dc->speed;
  if (const auto* rb = vehicle.get_component<hl::RigidBody>(); rb && speed == 0.0f)
    speed = glm::dot(rb->velocity, hud.heading);
  // Metres per second to km/h without the sign: reversing at -5 shows 18.
  hud.speed_kmh = std::abs(speed) * 3.6f;
  hud.has_target = target != nullptr;
  if (target) {
    hud.target = target->position();
    hud.objective = std::move(objective);
  }
}

hl::GameObject* title_of(hl::GameObject& panel) {
  for (const auto& child : panel.children())
    if (child->get_component<hl::Text>()) return child.get();
  return nullptr;
}

void outcome_of(hl::Hud& hud, hl::GameObject& panel, hl::Outcome outcome) {
  hud.outcome = outcome;
  // A weak reference, so the display does not keep the panel's title alive.
  if (hl::GameObject* t = title_of(panel)) hud.panel_title = t->weak_from_this();
}

void describe_cargo(GamePlay& g, hl::Hud& hud) {
  if (shown(g.LevelEndPanel)) {
    outcome_of(hud, *g.LevelEndPanel, hl::Outcome::completed);
    hud.earned = GamePlay::kLevelReward;
    return;
  }
  if (shown(g.LvlFailPan)) {
    outcome_of(hud, *g.LvlFailPan, hl::Outcome::failed);
    hud.reason = failure_reason(g.last_failure);
    return;
  }
  for (const auto* panel :
       {&g.PausePanel, &g.SettingPanel, &g.LoadPan, &g.FadePanel, &g.FadePanelLoading, &g.FadePanelUnload})
    if (shown(*panel)) return;
  hl::GameObject& vehicle = g.vehicle();
  // With another camera in use or the controls hidden the player is not driving, so no vehicle or
  // target is reported.
  if (!vehicle.active_in_hierarchy() || !shown(g.Controllerbtn) || !g.vehicle_camera().enabled()) return;
  const int n = selection::LevelSelection::LevelNo;
  hl::GameObject& level = *g.levels[n];
  auto tagged = [](bool (*kind)(std::string_view)) {
    return [kind](const hl::GameObject& o) { return kind(o.tag()); };
  };
  // A level goes generator (when it has one), gate (until its door opens), drop point.
  if (hl::GameObject* gen =
          volume_under(level, [](const hl::GameObject& o) { return o.tag() == "GeneratorTrigger"; }))
    return drive_towards(hud, vehicle, gen, "Pick up the generator");
  // The gate stays the target while the animator of the level's door is disabled. Once it is
  // enabled, or where the door has none, the search goes on to the drop point.
  const auto* door = g.DoorTrig[n]->get_component<hl::Animator>();
  if (hl::GameObject* gate = volume_under(level, tagged(&PlayerScript::door_volume));
      gate && door && !door->enabled())
    return drive_towards(hud, vehicle, gate, "Drive to the gate");
  // The end volume is the target either way; the cargo slot only decides the wording.
  const bool loaded = g.cargo_slot().active_self();
  drive_towards(hud, vehicle, volume_under(level, tagged(&PlayerScript::end_volume)),
                loaded ? "Deliver the cargo" : "Pick up the cargo");
}

// Matches whole tags: the first two carry a space and the last two do not.
bool mode2_finish(std::string_view tag) {
  return tag == "L1 finsh" || tag == "L2 finsh" || tag == "L3finsh" || tag == "L4finsh";
}

void describe_mode2(Gameplay1& g, hl::Hud& hud) {
  if (shown(g.panels[0])) {
    outcome_of(hud, *g.panels[0], hl::Outcome::completed);
    hud.earned = Gameplay1::kLevelReward;
    return;
  }
  if (shown(g.panels[3])) {
    outcome_of(hud, *g.panels[3], hl::Outcome::failed);
    hud.reason = failure_reason(g.last_failure);
    return;
  }
  for (int panel : {2, 5})
    if (shown(g.panels[panel])) return;
  const int n = selection::LevelSelection1::LevelNo;
  hl::GameObject& vehicle = *g.player[0];
  if (!vehicle.active_in_hierarchy() || !shown(g.chkpoint[n]) || !g.driving_camera().enabled()) return;
  // The checkpoints in their order, each until it has counted, then the finish.
  std::vector<const hl::GameObject*> checkpoints;
  // Counted checkpoints stay in the list, though their colliders are disabled, so that the total
  // does not shrink on the way.
  for (const auto& c : g.chkpoint[n]->children())
    if (c->compare_tag("chek") && c->get_component<hl::BoxCollider>()) checkpoints.push_back(c.get());
  // With four checkpoints and the first two counted, i stops at 2 and the line reads "Checkpoint 3
  // of 4".
  for (std::size_t i = 0; i < checkpoints.size(); ++i)
    if (checkpoints[i]->get_component<hl::BoxCollider>()->enabled())
      return drive_towards(
          hud, vehicle, checkpoints[i],
          "Checkpoint " + std::to_string(i + 1) + " of " + std::to_string(checkpoints.size()));
  drive_towards(hud, vehicle,
                volume_under(*g.Levels[n], [](const hl::GameObject& o) { return mode2_finish(o.tag()); }),
                "Drive to the finish");
}

}  // namespace

// Compares the whole name, so "L5Water" is found by its own entry and not through "Water". An
// unknown or empty name gives an empty reason.
std::string failure_reason(std::string_view volume) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kReasons{{
      {"L2Water", "You drove into the water."},
      {"L3Water", "You drove into the water."},
      {"L5Water", "You drove into the water."},
      {"L6WaterTrigger", "You drove into the water."},
      {"L3Space", "You drove off the pier."},
      {"L4T", "You drove onto the railway tracks."},
      {"Water", "You drove into the water."},
      {"Drop", "You drove over the edge."},
  }};
  for (const auto& [v, reason] : kReasons)
    if (v == volume) return std::string(reason);
  return {};
}

void describe_hud(hl::Engine& engine, hl::Hud& hud) {
  hud = {};
  hud.coins = engine.store().get_int(keys::TotalCash);
  try {
    if (GamePlay* g = live_script<GamePlay>(engine))
      describe_cargo(*g, hud);
    else if (Gameplay1* g1 = live_script<Gameplay1>(engine))
      describe_mode2(*g1, hud);
  } catch (const hl::ScriptError&) {
    // A scene without what a level has (a test's, or one being taken down): nothing to show.
    hud = {};
    // Clearing the half-filled description also cleared the balance, so it is read again.
    hud.coins = engine.store().get_int(keys::TotalCash);
  }
}

}  // namespace haulage
