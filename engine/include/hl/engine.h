// The engine: the fixed-tick frame loop, global time, scenes and their loading, trigger
// dispatch, input, app services and the progress store. Game code reaches it through the
// free functions at the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hl/components.h"
#include "hl/object.h"
#include "hl/progress_store.h"
#include "hl/result.h"
#include "hl/script.h"
#include "hl/tick_connection.h"

namespace hl {

struct Hud;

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
  friend struct detail::EngineImpl;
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
  // Opens an http, https or store address or a page shipped with the game; anything else is
  // refused and logged.
  virtual void open_url(const std::string& url) = 0;
  virtual void quit() = 0;
  [[nodiscard]] virtual bool internet_reachable() const = 0;
};

// Whether `url` is an address the game may hand to the system opener: http, https, a store's,
// or a page shipped with the game.
[[nodiscard]] bool is_openable_url(std::string_view url);
// An address as messages show it: quoted, and cut to its first 120 characters and "..." when longer.
[[nodiscard]] std::string shown_address(std::string_view url);
// Whether `url` names a page shipped with the game ("privacy.html": lower-case letters, digits,
// '-' and '_' before ".html"), which each platform opens from where it keeps the game's files:
// the desktop from the assets folder, a browser beside the game's page.
[[nodiscard]] bool is_shipped_page(std::string_view url);

// Records what a headless run asks of the app: an address is recorded as opened once it has
// been handed over.
class HeadlessApp : public AppServices {
 public:
  void open_url(const std::string& url) final;
  void quit() override { quit_requested = true; }
  [[nodiscard]] bool internet_reachable() const override { return online; }
  std::vector<std::string> opened;
  bool quit_requested = false;
  bool online = true;

 protected:
  // Hands an openable address to the system (a headless run has none to hand it to); false, having
  // logged why, when the system did not take it.
  virtual bool hand_over(const std::string& /*url*/) { return true; }
};

struct PointerState {
  bool down = false;  // the primary button went down this frame
  bool held = false;  // the primary button is held
  float mouse_x = 0.0f;
};

namespace detail {
// The slot of a kind of index (hl::Engine::components_of, objects_with), numbered from 0 as each
// kind is first asked for. Main thread only.
std::size_t next_index_slot();
template <class Kind>
std::size_t index_slot() {
  static const std::size_t slot = next_index_slot();
  return slot;
}
// What an index holds of one object: appends its entries to `out`.
using IndexFill = void (*)(GameObject& object, std::vector<void*>& out);
}  // namespace detail

// The entries of an index as T pointers, in the order of a walk down the scenes' hierarchies.
template <class T>
class IndexView {
 public:
  explicit IndexView(const std::vector<void*>& entries) : entries_(&entries) {}
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;
    iterator() = default;
    explicit iterator(std::vector<void*>::const_iterator at) : at_(at) {}
    T* operator*() const { return static_cast<T*>(*at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const iterator&) const = default;

   private:
    std::vector<void*>::const_iterator at_;
  };
  [[nodiscard]] iterator begin() const { return iterator(entries_->begin()); }
  [[nodiscard]] iterator end() const { return iterator(entries_->end()); }
  [[nodiscard]] std::size_t size() const { return entries_->size(); }
  [[nodiscard]] bool empty() const { return entries_->empty(); }
  T* operator[](std::size_t i) const { return static_cast<T*>((*entries_)[i]); }

 private:
  const std::vector<void*>* entries_;
};

namespace detail {
// The frame clock: what the time queries read.
struct FrameClock {
  int tps = 60;
  std::int64_t frame = 0;
  double scaled_ticks = 0.0;
  float time_scale = 1.0f;
  float delta = 0.0f;  // scaled seconds of the current frame
  int target_frame_rate = -1;
};
}  // namespace detail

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
  // Loads settings and the scene build list; a refusal names the file, the key and the fault.
  [[nodiscard]] Result<void> load_settings();
  [[nodiscard]] std::string setting(std::string_view key) const;
  [[nodiscard]] const std::vector<std::string>& build_list() const;
  void set_build_list(std::vector<std::string> names);
  [[nodiscard]] std::filesystem::path scene_file(std::string_view name) const;
  [[nodiscard]] const std::filesystem::path& assets_dir() const;

  // ---- frame loop ----
  void step();  // one fixed frame
  void run_frames(int frames) {
    for (int i = 0; i < frames; ++i) step();
  }

  // ---- time ----
  [[nodiscard]] int ticks_per_second() const { return clock_->tps; }
  [[nodiscard]] float time_scale() const { return clock_->time_scale; }
  void set_time_scale(float scale) { clock_->time_scale = scale < 0.0f ? 0.0f : scale; }
  [[nodiscard]] float delta_time() const { return clock_->delta; }
  [[nodiscard]] float unscaled_delta_time() const { return 1.0f / static_cast<float>(clock_->tps); }
  [[nodiscard]] double time() const { return clock_->scaled_ticks / clock_->tps; }
  [[nodiscard]] double unscaled_time() const { return static_cast<double>(clock_->frame) / clock_->tps; }
  [[nodiscard]] std::int64_t frame_count() const { return clock_->frame; }
  [[nodiscard]] double scaled_ticks() const { return clock_->scaled_ticks; }
  [[nodiscard]] int target_frame_rate() const { return clock_->target_frame_rate; }
  void set_target_frame_rate(int fps) { clock_->target_frame_rate = fps; }

  // ---- scenes ----
  // Builds a scene from its file into the engine and activates it at once, replacing the
  // current one; a refusal names the file, the object and the field (and is logged).
  [[nodiscard]] Result<void> load_scene_now(std::string_view name);
  // Requests a load at the end of the current frame; the last request of a frame wins.
  void load_scene(std::string_view name);
  void load_scene(int build_index);
  std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
  [[nodiscard]] Scene* active_scene() const;
  [[nodiscard]] Scene& persistent_scene();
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
  [[nodiscard]] const std::string& last_load_error() const;

  // ---- components by type ----
  // Every component that is a T on the objects of the loaded scenes (the active scene's, then
  // the kept objects'), active or not, in the order of a walk down each hierarchy: what the
  // per-frame searches (the player's vehicle, the cameras, the physics' colliders, the shapes
  // drawn) read instead of walking the scenes. Each kind is rebuilt on first use after a
  // structural change (an object or component added, moved between parents or scenes, or gone;
  // a scene loaded or unloaded), so in steady play a query costs a check. The view is valid
  // until the next structural change: read it before calling into scripts.
  template <class T>
  [[nodiscard]] IndexView<T> components_of() const {
    return IndexView<T>(index(detail::index_slot<T>(), [](GameObject& o, std::vector<void*>& out) {
      for (const auto& c : o.components())
        if (c->is<T>()) out.push_back(static_cast<T*>(c.get()));
    }));
  }
  // The objects that carry a component of any of the types Ts, in the same order.
  template <class... Ts>
  [[nodiscard]] IndexView<GameObject> objects_with() const {
    struct Kind;  // one slot per list of types
    return IndexView<GameObject>(
        index(detail::index_slot<Kind>(), [](GameObject& o, std::vector<void*>& out) {
          if (((o.get_component<Ts>() != nullptr) || ...)) out.push_back(&o);
        }));
  }

  // ---- triggers ----
  // `a` entered / stays in / left trigger volume `volume`; both objects' scripts hear of it.
  enum class TriggerEvent { enter, stay, exit };
  void trigger_enter(BoxCollider& a, BoxCollider& volume);
  void trigger_stay(BoxCollider& a, BoxCollider& volume);
  void trigger_exit(BoxCollider& a, BoxCollider& volume);
  [[nodiscard]] bool overlapping(const BoxCollider& a, const BoxCollider& volume) const;

  // ---- app, input, services ----
  [[nodiscard]] ProgressStore& store();
  [[nodiscard]] AppServices& app();
  // What the heads-up display shows (hl/hud.h): kept here for whoever draws the frame; no
  // gameplay reads it.
  [[nodiscard]] Hud& hud();
  PointerState pointer;
  // Queues the app's pause (true) or resume (false) notification for the next frame.
  void app_pause(bool paused);
  // Runs the callbacks posted so far now, without a frame: how the pause reaches the scripts as
  // the app stops in the background, where no frame follows it until it comes back.
  void deliver_posted();
  // Runs `fn` on the main thread at the start of the next frame (service callbacks).
  void post(std::function<void()> fn);
  // Services that need the frame loop register a tick, run after the posted callbacks in the
  // order the ticks were added, inside the same guard; the tick stays until its connection is
  // dropped (hl/tick_connection.h). A tick added while the ticks run first runs in the next frame.
  [[nodiscard]] TickConnection add_service_tick(std::function<void(double unscaled_dt)> tick);
  [[nodiscard]] std::size_t service_tick_count() const;

  // ---- scripts ----
  // Runs a handler of `script`, catching and logging its errors.
  template <class F>
  static void guarded(Script& script, const char* handler, F&& fn);
  // Every script the engine knows, in the order they were created. One destroyed in this frame
  // may still be listed: check destroyed().
  [[nodiscard]] const std::vector<Script*>& scripts() const;
  [[nodiscard]] std::size_t live_sequence_count() const;
  // Running sequences whose object is destroyed or inactive: always 0 unless the engine is wrong.
  [[nodiscard]] std::size_t orphaned_sequence_count() const;
  // What the last frame's passes walked: posted callbacks, service ticks, scripts, delayed calls,
  // sequences and ticking components, live or not. A frame's cost, counted rather than timed.
  [[nodiscard]] std::size_t frame_work() const;

 private:
  friend struct detail::EngineImpl;
  static void log_handler_error(const Script& script, const char* handler, const std::exception& caught);
  [[nodiscard]] const std::vector<void*>& index(std::size_t slot, detail::IndexFill fill) const;

  // Everything else the engine keeps lives in its sources (engine/src/engine_internal.h). The
  // clock sits there too; the time queries above read it inline through `clock_`.
  std::unique_ptr<detail::EngineImpl> impl_;
  detail::FrameClock* clock_ = nullptr;
};

template <class F>
void Engine::guarded(Script& script, const char* handler, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log_handler_error(script, handler, e);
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
