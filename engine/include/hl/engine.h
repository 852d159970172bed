// The engine: the fixed-tick frame loop, global time, scenes and their loading, trigger
// dispatch, input, app services and the progress store. Game code reaches it through the
// free functions at the end of this header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hl/components.h"
#include "hl/object.h"
#include "hl/progress_store.h"
#include "hl/script.h"

namespace hl {

class Scene {
 public:
  std::string name;
  int build_index = -1;
  bool persistent = false;  // the scene of objects kept across loads
  bool unloading = false;   // its objects are going: no copy joins it
  std::vector<std::shared_ptr<GameObject>> roots;
  [[nodiscard]] GameObject* find(std::string_view path) const;
};

// An asynchronous scene load. Progress runs from 0 to 0.9 over several frames while the scene
// is prepared, holds at 0.9 while activation is not allowed, and the load is done once the
// scene has replaced the old one.
class AsyncLoad {
 public:
  [[nodiscard]] float progress() const { return progress_; }
  [[nodiscard]] bool is_done() const { return done_; }
  bool allow_scene_activation = true;

 private:
  friend class Engine;
  std::string scene;
  float progress_ = 0.0f;
  int frames_ = 0;
  bool done_ = false;
  bool cancelled_ = false;
};

// What the app offers beyond the scene: links, quitting, identity, reachability.
class AppServices {
 public:
  virtual ~AppServices() = default;
  // Opens an http, https or store address; anything else is refused and logged.
  virtual void open_url(const std::string& url) = 0;
  virtual void quit() = 0;
  [[nodiscard]] virtual bool internet_reachable() const = 0;
};

// Whether `url` is an address the game may hand to the system opener.
[[nodiscard]] bool is_openable_url(std::string_view url);

// Records what a headless run asks of the app.
class HeadlessApp : public AppServices {
 public:
  void open_url(const std::string& url) override;
  void quit() override { quit_requested = true; }
  [[nodiscard]] bool internet_reachable() const override { return online; }
  std::vector<std::string> opened;
  bool quit_requested = false;
  bool online = true;
};

struct PointerState {
  bool down = false;  // the primary button went down this frame
  bool held = false;  // the primary button is held
  float mouse_x = 0.0f;
};

struct EngineConfig {
  int ticks_per_second = 60;         // the fixed tick of the frame loop
  std::filesystem::path assets_dir;  // holds settings.json and scenes/
  ProgressStore* store = nullptr;    // required
  AppServices* app = nullptr;        // required
  int async_load_frames = 9;         // frames an async load takes to reach 0.9
};

class Engine {
 public:
  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine in use; one exists at a time.
  static Engine& current();
  static bool exists();

  // ---- settings and build list (assets/settings.json) ----
  // Loads settings and the scene build list; returns an error message, empty on success.
  [[nodiscard]] std::string load_settings();
  [[nodiscard]] std::string setting(std::string_view key) const;
  [[nodiscard]] const std::vector<std::string>& build_list() const { return build_list_; }
  void set_build_list(std::vector<std::string> names) { build_list_ = std::move(names); }
  [[nodiscard]] std::filesystem::path scene_file(std::string_view name) const;
  [[nodiscard]] const std::filesystem::path& assets_dir() const { return config_.assets_dir; }

  // ---- frame loop ----
  void step();  // one fixed frame
  void run_frames(int frames) {
    for (int i = 0; i < frames; ++i) step();
  }

  // ---- time ----
  [[nodiscard]] int ticks_per_second() const { return tps_; }
  [[nodiscard]] float time_scale() const { return time_scale_; }
  void set_time_scale(float scale);
  [[nodiscard]] float delta_time() const { return delta_; }
  [[nodiscard]] float unscaled_delta_time() const { return 1.0f / static_cast<float>(tps_); }
  [[nodiscard]] double time() const { return scaled_ticks_ / tps_; }
  [[nodiscard]] double unscaled_time() const { return static_cast<double>(frame_) / tps_; }
  [[nodiscard]] std::int64_t frame_count() const { return frame_; }
  [[nodiscard]] double scaled_ticks() const { return scaled_ticks_; }
  [[nodiscard]] int target_frame_rate() const { return target_frame_rate_; }
  void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }

  // ---- scenes ----
  // Builds a scene from its file into the engine and activates it at once, replacing the
  // current one; returns an error message naming file, object and field when it is refused.
  [[nodiscard]] std::string load_scene_now(std::string_view name);
  // Requests a load at the end of the current frame; the last request of a frame wins.
  void load_scene(std::string_view name);
  void load_scene(int build_index);
  std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
  [[nodiscard]] Scene* active_scene() const { return active_.get(); }
  [[nodiscard]] Scene& persistent_scene() { return *persistent_; }
  void dont_destroy_on_load(GameObject& object);
  // Creates a copy of `original` from its scene data, as a root of the active scene at the
  // original's world position and rotation.
  GameObject* instantiate(GameObject& original);
  // Creates an empty object (tests and tools).
  GameObject& create_object(std::string name, GameObject* parent = nullptr);
  // Destroys at the end of the frame.
  void destroy(GameObject& object);
  // Searches every loaded scene, the kept objects too, for an object path.
  [[nodiscard]] GameObject* find(std::string_view path) const;
  [[nodiscard]] std::vector<Scene*> scenes() const;
  // The last scene-load error (async and end-of-frame loads report here and in the log).
  [[nodiscard]] const std::string& last_load_error() const { return last_load_error_; }

  // ---- triggers ----
  // `a` entered / stays in / left trigger volume `volume`; both objects' scripts hear of it.
  enum class TriggerEvent { enter, stay, exit };
  void trigger_enter(BoxCollider& a, BoxCollider& volume);
  void trigger_stay(BoxCollider& a, BoxCollider& volume);
  void trigger_exit(BoxCollider& a, BoxCollider& volume);
  [[nodiscard]] bool overlapping(const BoxCollider& a, const BoxCollider& volume) const;
  // Forgets overlaps of a collider that went inactive, disabled or destroyed (no leave is reported).
  void forget_overlaps(const BoxCollider& collider);

  // ---- app, input, services ----
  [[nodiscard]] ProgressStore& store() { return *store_; }
  [[nodiscard]] AppServices& app() { return *app_; }
  PointerState pointer;
  // Queues the app's pause (true) or resume (false) notification for the next frame.
  void app_pause(bool paused);
  // Runs `fn` on the main thread at the start of the next frame (service callbacks).
  void post(std::function<void()> fn);
  // Services that need the frame loop register a tick, run after the posted callbacks.
  void add_service_tick(std::function<void(double unscaled_dt)> tick);

  // ---- script plumbing (used by Script and GameObject) ----
  // Runs a handler of `script`, catching and logging its errors.
  template <class F>
  void guarded(Script& script, const char* handler, F&& fn);
  void log_handler_error(const Script& script, const char* handler, const char* what);
  void register_component(Component& c);
  void object_activated(GameObject& object);    // became active in the hierarchy
  void object_deactivated(GameObject& object);  // left the active state
  void script_enabled(Script& script);
  void script_disabled(Script& script);
  SequenceHandle start_sequence(Script& owner, Sequence sequence);
  void stop_sequence(Script& owner, SequenceHandle handle);
  void stop_sequences_of(const Script* owner);
  void stop_sequences_of_object(const GameObject* object);
  [[nodiscard]] std::size_t live_sequence_count() const;
  // Running sequences whose object is destroyed or inactive: always 0 unless the engine is wrong.
  [[nodiscard]] std::size_t orphaned_sequence_count() const;
  void invoke(Script& owner, std::string_view method, double seconds);
  void cancel_invoke(const Script& owner, std::string_view method);
  [[nodiscard]] bool is_invoking(const Script& owner, std::string_view method) const;
  [[nodiscard]] const std::vector<Script*>& scripts() const { return scripts_; }

 private:
  struct DelayedCall;
  struct Overlap;
  struct SceneCache;

  void run_starts();
  void run_updates();
  void run_delayed_calls();
  void run_sequences();
  void run_component_ticks();
  void apply_structural_changes();
  void resume(SequenceSlot& slot);
  void end_slot(SequenceSlot& slot);  // a sequence finished, failed or was stopped in its step
  void stop_slot(SequenceSlot& slot);
  void destroy_batch(std::vector<std::shared_ptr<GameObject>> roots);
  void mark_destroyed_subtree(GameObject& object);
  void unload(Scene& scene);
  void compact();
  std::string build_scene(std::string_view name, std::unique_ptr<Scene>& out);
  void activate_scene(std::unique_ptr<Scene> scene);
  void replace_active_scene(std::unique_ptr<Scene> scene);
  void deliver_trigger(BoxCollider& a, BoxCollider& b, TriggerEvent event);

  EngineConfig config_;
  int tps_;
  ProgressStore* store_;
  AppServices* app_;
  std::map<std::string, std::string, std::less<>> settings_;
  std::vector<std::string> build_list_;

  std::int64_t frame_ = 0;
  double scaled_ticks_ = 0.0;
  float time_scale_ = 1.0f;
  float delta_ = 0.0f;
  int target_frame_rate_ = -1;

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
  std::vector<std::function<void(double)>> service_ticks_;
};

template <class F>
void Engine::guarded(Script& script, const char* handler, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log_handler_error(script, handler, e.what());
  }
}

// ---- What game code calls ----------------------------------------------------------------

namespace time {
float time_scale();
void set_time_scale(float scale);
float delta_time();           // scaled frame time, seconds
float unscaled_delta_time();  // real frame time, seconds
int target_frame_rate();
void set_target_frame_rate(int fps);
}  // namespace time

namespace scenes {
void load(std::string_view name);  // at the end of this frame
void load(int build_index);
std::shared_ptr<AsyncLoad> load_async(std::string_view name);
int active_build_index();
std::string active_name();
void dont_destroy_on_load(GameObject& object);
GameObject* instantiate(GameObject& original);
void destroy(GameObject& object);
}  // namespace scenes

namespace prefs {
int get_int(std::string_view key);
void set_int(std::string_view key, int value);
float get_float(std::string_view key);
void set_float(std::string_view key, float value);
}  // namespace prefs

namespace input {
bool pointer_down();  // the primary button went down this frame
bool pointer_held();
float axis(std::string_view name);  // "Mouse X"
}  // namespace input

namespace app {
void open_url(const std::string& url);
void quit();
std::string package_id();
bool internet_reachable();
std::string setting(std::string_view key);  // assets/settings.json
}  // namespace app

}  // namespace hl
