// The engine's own state and workings, shared by its implementation files only. Engine is the
// public face; everything it keeps lives here, and so does the plumbing that objects and scripts
// call into (activation, enabling, sequences, delayed calls).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/hud.h"
#include "hl/reflect.h"

namespace hl::detail {

// The service ticks, in the order they were added. Removal during a pass only marks the tick, so
// that the one running keeps its function (and what it captured) until the pass is over, and
// ticks added during a pass wait in `added` and first run in the next frame.
struct ServiceTicks {
  struct Entry {
    std::uint64_t id;  // 0 once removed
    std::function<void(double)> fn;
  };
  std::vector<Entry> entries;
  std::vector<Entry> added;
  std::uint64_t next_id = 1;
  bool running = false;
  bool removed_during_pass = false;

  std::uint64_t add(std::function<void(double)> fn);
  void remove(std::uint64_t id);
  [[nodiscard]] bool contains(std::uint64_t id) const;
  // Runs every tick once, each inside the engine's service guard.
  void run(double unscaled_dt);
  // After a pass: drops the ticks removed during it and lets in the ones added.
  void tidy();
};

struct EngineImpl {
  EngineImpl(Engine& engine, EngineConfig config);
  ~EngineImpl();
  EngineImpl(const EngineImpl&) = delete;
  EngineImpl& operator=(const EngineImpl&) = delete;

  // The engine in use, or null.
  static EngineImpl* current() { return current_; }
  // Unloads every scene while the engine is still whole, so that destroy handlers can use it.
  void shutdown();

  // ---- the frame ----
  void step();
  void run_starts();
  void run_updates();
  void run_delayed_calls();
  void run_sequences();
  void run_component_ticks();
  void apply_structural_changes();

  // ---- settings and scenes ----
  Result<void> load_settings();
  [[nodiscard]] std::filesystem::path scene_file(std::string_view name) const;
  Result<void> load_scene_now(std::string_view name);
  void load_scene(std::string_view name);
  void load_scene(int build_index);
  std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
  void dont_destroy_on_load(GameObject& object);
  GameObject* instantiate(GameObject& original);
  GameObject& create_object(std::string name, GameObject* parent);
  void destroy(GameObject& object);
  [[nodiscard]] GameObject* find(std::string_view path) const;
  Result<std::unique_ptr<Scene>> build_scene(std::string_view name);
  void activate_scene(std::unique_ptr<Scene> scene);
  void replace_active_scene(std::unique_ptr<Scene> scene);
  void unload(Scene& scene);
  void destroy_batch(std::vector<std::shared_ptr<GameObject>> roots);
  void mark_destroyed_subtree(GameObject& object);
  void compact();

  // ---- what objects and scripts call ----
  void register_component(Component& c);
  void object_activated(GameObject& object);    // became active in the hierarchy
  void object_deactivated(GameObject& object);  // left the active state
  void script_enabled(Script& script);
  void script_disabled(Script& script);
  SequenceHandle start_sequence(Script& owner, Sequence sequence);
  void stop_sequence(Script& owner, SequenceHandle handle);
  void stop_sequences_of(const Script* owner);
  void stop_sequences_of_object(const GameObject* object);
  void resume(SequenceSlot& slot);
  void end_slot(SequenceSlot& slot);  // a sequence finished, failed or was stopped in its step
  void stop_slot(SequenceSlot& slot);
  [[nodiscard]] std::size_t live_sequence_count() const;
  [[nodiscard]] std::size_t orphaned_sequence_count() const;
  void invoke(Script& owner, std::string_view method, double seconds);
  void cancel_invoke(const Script& owner, std::string_view method);
  [[nodiscard]] bool is_invoking(const Script& owner, std::string_view method) const;

  // ---- triggers ----
  void trigger_enter(BoxCollider& a, BoxCollider& volume);
  void trigger_stay(BoxCollider& a, BoxCollider& volume);
  void trigger_exit(BoxCollider& a, BoxCollider& volume);
  [[nodiscard]] bool overlapping(const BoxCollider& a, const BoxCollider& volume) const;
  // Forgets overlaps of a collider that went inactive, disabled or destroyed (no leave is reported).
  void forget_overlaps(const BoxCollider& collider);
  void deliver_trigger(BoxCollider& a, BoxCollider& b, Engine::TriggerEvent event);

  void app_pause(bool paused);
  void deliver_posted();
  TickConnection add_service_tick(std::function<void(double)> tick);
  // Service callbacks and ticks run inside this guard: an error is logged and the frame goes on.
  template <class F>
  static void guarded_service(const char* what, F&& fn);

  template <class F>
  static void guarded(Script& script, const char* handler, F&& fn) {
    Engine::guarded(script, handler, std::forward<F>(fn));
  }

  // What the scene builder sets on the objects it makes.
  static void set_source(GameObject& object, const void* data, std::string file, std::string path) {
    object.source_ = {data, std::move(file), std::move(path)};
  }
  static void set_scene_recursive(GameObject& object, Scene* scene) { object.set_scene_recursive(scene); }
  static void set_active_self_raw(GameObject& object, bool active) { object.set_active_self_raw(active); }
  static void adopt_child(GameObject& parent, std::shared_ptr<GameObject> child) {
    parent.adopt_child(std::move(child));
  }

  struct DelayedCall {
    Script* owner;  // null once fired or cancelled
    std::string method;
    const MethodInfo* info;
    double due;  // scaled ticks
    std::int64_t scheduled_frame;
    std::uint64_t seq;
  };

  struct Overlap {
    BoxCollider* a;
    BoxCollider* b;
  };

  // Parsed scene files, kept so that reloads and copies build from the same data.
  struct SceneCache {
    std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> files;
  };

  static inline EngineImpl* current_ = nullptr;

  // The indexes by kind (Engine::components_of, objects_with), each as of a structure version.
  // Every change to what objects the scenes hold, where they sit or what components they carry
  // moves the version on, and an index of an older version is rebuilt when next asked for.
  static inline std::uint64_t structure_version_ = 1;
  static void structure_changed() { ++structure_version_; }
  struct Index {
    std::uint64_t version = 0;
    std::vector<void*> entries;
  };
  std::vector<Index> indexes_;
  const std::vector<void*>& index(std::size_t slot, IndexFill fill);

  Engine& engine_;  // the public face, for its pointer state
  FrameClock clock_;
  EngineConfig config_;
  ProgressStore* store_;
  AppServices* app_;
  Hud hud_;
  std::map<std::string, std::string, std::less<>> settings_;
  std::vector<std::string> build_list_;

  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<SceneCache> cache_;
  std::string pending_load_;
  bool has_pending_load_ = false;
  std::vector<std::shared_ptr<AsyncLoad>> async_loads_;
  std::vector<std::shared_ptr<GameObject>> destroy_queue_;
  std::string last_load_error_;

  std::vector<Script*> scripts_;
  std::vector<Script*> pending_starts_;
  std::vector<Component*> tickables_;
  bool needs_compact_ = false;
  std::vector<SequenceSlot*> sequences_;  // each in its coroutine frame, freed by compact()
  std::uint64_t next_sequence_id_ = 1;
  bool in_sequence_pass_ = false;  // slots are walked by index: none may be erased meanwhile
  std::vector<DelayedCall> delayed_;
  std::uint64_t next_delayed_seq_ = 1;
  std::vector<Overlap> overlaps_;
  std::vector<std::function<void()>> posted_;
  std::shared_ptr<ServiceTicks> service_ticks_ = std::make_shared<ServiceTicks>();
  std::size_t frame_work_ = 0;  // what the last frame's passes walked
};

}  // namespace hl::detail
