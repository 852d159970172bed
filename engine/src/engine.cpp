/*
 * Runs the game frame by frame and keeps scripts, timed sequences, delayed calls, trigger reports
 * and service ticks in step with one clock. Engine forwards to EngineImpl, whose step() moves the
 * clocks, then delivers posted callbacks, service ticks, starts, updates, delayed calls, sequences
 * and component ticks, and applies structural changes last. Handlers may add to the lists being
 * walked, so the passes fix their length or take a copy first, and ended sequences and spent calls
 * are marked and left for compaction. Engine must be constructed before Engine::current() is used,
 * and its destructor unloads the scenes while that call still works.
 */
#include "hl/engine.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <nlohmann/json.hpp>

#include "engine_internal.h"
#include "hl/log.h"
#include "hl/reflect.h"
#include "hl/text_file.h"

namespace hl {

void link_builtin_components();

namespace {
// Set at the end of Engine's constructor and cleared in its destructor after shutdown(), so
// destroy handlers can still reach the engine.
Engine* g_engine = nullptr;
constexpr double kTickEpsilon = 1e-6;  // ticks; absorbs rounding in seconds * ticks_per_second

// Gives text such as "Door.update on 'Yard/Gate' stopped: reason"; a script without an owner shows
// '?' for the path.
std::string stopped_message(const Script& script, const char* handler, const char* what) {
  std::string where = script.owner() ? script.owner()->path() : std::string("?");
  return std::string(script.type_name()) + "." + handler + " on '" + where + "' stopped: " + what;
}
}  // namespace

// The part before the first slash names a root and the rest goes to find_child: "Yard/Gate/Lamp"
// looks for "Gate/Lamp" under "Yard". Roots may share a name. Without a slash the first match
// wins; with one, the search moves on to the next root of that name when the child is not found.
// Null means no match.
GameObject* Scene::find(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view root = path.substr(0, slash);
  for (const auto& r : roots) {
    if (r->name() != root) continue;
    if (slash == std::string_view::npos) return r.get();
    if (GameObject* g = r->find_child(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

namespace detail {

// store_ and app_ are read from config_, not from the parameter, which has been moved from by
// then. The active scene starts as an empty, nameless one, so there is a scene to work in before
// the first load.
EngineImpl::EngineImpl(Engine& engine, EngineConfig config)
    : engine_(engine),
      config_(std::move(config)),
      store_(config_.store),
      app_(config_.app),
      persistent_(std::make_unique<Scene>()),
      cache_(std::make_unique<SceneCache>()) {
  // A rate of zero or less falls back to 60; clock_.tps is a divisor in step(), so it must not be
  // zero.
  clock_.tps = config_.ticks_per_second > 0 ? config_.ticks_per_second : 60;
  persistent_->name = "DontDestroyOnLoad";
  persistent_->persistent = true;
  active_ = std::make_unique<Scene>();
  active_->name = "";
}

EngineImpl::~EngineImpl() = default;

void EngineImpl::shutdown() {
  // Unload everything so that destroy handlers run while the engine still exists.
  if (active_) unload(*active_);
  unload(*persistent_);
  // Each slot lives inside its own coroutine frame, so destroying the frame frees the slot too.
  // The pointers left in the list dangle until clear() drops them.
  for (SequenceSlot* slot : sequences_) slot->handle.destroy();
  sequences_.clear();
}

// ---- settings ------------------------------------------------------------------------------

Result<void> EngineImpl::load_settings() {
  // Reading stops at the first bad entry and returns a message naming the file. Settings taken
  // before that entry stay in place, so a failure does not restore the earlier state.
  std::filesystem::path file = config_.assets_dir / "settings.json";
  auto text = read_text_file(file);
  if (!text.ok()) return failure(text.error());
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text.value());
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number too large to hold
    return failure(file.string() + ": not valid JSON: " + e.what());
  }
  if (!j.is_object()) return failure(file.string() + ": the top level must be an object");
  for (auto& [key, value] : j.items()) {
    // This is the one key that takes a list; other keys need a string. The list replaces the whole
    // build list, while a string setting overwrites just its own key.
    if (key == "scenes") {
      if (!value.is_array()) return failure(file.string() + ": \"scenes\" must be a list of scene names");
      build_list_.clear();
      for (auto& s : value) {
        if (!s.is_string()) return failure(file.string() + ": \"scenes\" must be a list of scene names");
        build_list_.push_back(s.get<std::string>());
      }
    } else if (value.is_string()) {
      settings_[key] = value.get<std::string>();
    } else {
      return failure(file.string() + ": setting \"" + key + "\" must be a string");
    }
  }
  // Every scene the game may load is there to be read, so that a missing one is found at launch,
  // not when the game reaches it.
  for (const std::string& name : build_list_)
    if (auto readable = check_readable(scene_file(name)); !readable.ok())
      return failure(file.string() + ": the build list's scene '" + name + "': " + readable.error());
  return {};
}

// With the name "yard" this gives scenes/yard.json under the assets directory. It builds the path
// without looking whether the file exists.
std::filesystem::path EngineImpl::scene_file(std::string_view name) const {
  return config_.assets_dir / "scenes" / (std::string(name) + ".json");
}

// ---- service callbacks and ticks -----------------------------------------------------------

template <class F>
void EngineImpl::guarded_service(const char* what, F&& fn) {
  // An exception derived from std::exception is logged and goes no further, so the caller's loop
  // carries on with the next callback.
  try {
    fn();
  } catch (const std::exception& e) {
    Log::fault(fault_kind(Fault::service_callback, e), std::string(what) + " failed: " + e.what());
  }
}

// During a pass the new tick goes to `added`, because growing `entries` could move the very
// function that is running. It joins `entries` in tidy() and first runs in the next pass.
std::uint64_t ServiceTicks::add(std::function<void(double)> fn) {
  const std::uint64_t id = next_id++;
  (running ? added : entries).push_back({id, std::move(fn)});
  return id;
}

// A removed tick's function is destroyed only once the lists are in order again: what it
// captured may hold connections of its own, whose destructors come back here.
void ServiceTicks::remove(std::uint64_t id) {
  // A tick still waiting in `added` can be erased even during a pass, since the pass walks
  // `entries` alone. An id found in neither list is ignored.
  auto same = [id](const Entry& e) { return e.id == id; };
  std::function<void(double)> gone;
  if (auto it = std::find_if(added.begin(), added.end(), same); it != added.end()) {
    gone.swap(it->fn);
    added.erase(it);
  } else if (auto at = std::find_if(entries.begin(), entries.end(), same); at != entries.end()) {
    // Id 0 marks a removed entry: run() skips it and contains() no longer finds it, though its
    // function lives on until tidy().
    at->id = 0;
    if (running) {
      removed_during_pass = true;  // the pass may be inside this very function: it stays till the end
      return;
    }
    gone.swap(at->fn);
    entries.erase(at);
  }
}

bool ServiceTicks::contains(std::uint64_t id) const {
  auto same = [id](const Entry& e) { return e.id == id; };
  return std::any_of(entries.begin(), entries.end(), same) || std::any_of(added.begin(), added.end(), same);
}

void ServiceTicks::run(double unscaled_dt) {
  // A tick that steps the engine again runs a nested pass; only the outermost one tidies up.
  struct Pass {
    bool& running;
    bool was_running;
    ~Pass() { running = was_running; }
  } pass{running, running};
  // The Pass object has saved the old value and restores it on leaving, by return or by exception.
  // In a nested pass the old value is true, so the lists stay untouched for the outer loop.
  running = true;
  // `entries` neither grows nor shrinks during the pass, so each entry stays where it is.
  for (Entry& e : entries) {
    if (e.id == 0) continue;
    EngineImpl::guarded_service("service tick", [&] { e.fn(unscaled_dt); });
  }
  if (pass.was_running) return;
  // This must come before tidy(). Destroying the removed functions there may call remove() again,
  // and with `running` still true those removals would merely be marked and would linger until a
  // later pass.
  running = false;
  if (removed_during_pass || !added.empty()) tidy();
}

// The removed functions are swapped out into `gone`, which is destroyed on return. By then
// `entries` and `added` are consistent again, so a captured connection may safely remove another
// tick.
void ServiceTicks::tidy() {
  std::vector<std::function<void(double)>> gone;
  if (removed_during_pass) {
    removed_during_pass = false;
    for (Entry& e : entries)
      if (e.id == 0) gone.emplace_back().swap(e.fn);
    std::erase_if(entries, [](const Entry& e) { return e.id == 0; });
  }
  for (Entry& e : added) entries.push_back(std::move(e));
  added.clear();
}

// ---- the frame -----------------------------------------------------------------------------

void EngineImpl::step() {
  // `frame` counts steps whatever the time scale, while scaled_ticks grows by the scale. At 60
  // ticks per second and a scale of 0.5, one step adds 0.5 scaled ticks and delta is about 0.0083
  // s. At scale 0 game time stands still, but real waits and service ticks go on.
  ++clock_.frame;
  // The delta of this frame uses the time scale in force as it begins.
  clock_.scaled_ticks += static_cast<double>(clock_.time_scale);
  clock_.delta = clock_.time_scale / static_cast<float>(clock_.tps);

  // Taken before the phases run, so it measures the lists as the frame begins, including entries
  // that will turn out to be disabled or not yet due.
  frame_work_ = posted_.size() + service_ticks_->entries.size() + scripts_.size() + delayed_.size() +
                sequences_.size() + tickables_.size();
  deliver_posted();
  service_ticks_->run(1.0 / clock_.tps);

  run_starts();
  run_updates();
  run_delayed_calls();
  run_sequences();
  run_component_ticks();
  apply_structural_changes();
  // The press edge and the pointer's movement belong to one frame.
  engine_.pointer.down = false;
  engine_.pointer.mouse_x = 0.0f;
}

void EngineImpl::deliver_posted() {
  // The queue is moved out first, so a callback that posts another does not lengthen this loop;
  // the new one waits for the next delivery.
  auto posted = std::move(posted_);
  posted_.clear();
  for (auto& fn : posted) guarded_service("service callback", fn);
}

void EngineImpl::run_starts() {
  // A start handler that enables further scripts fills the fresh list, and those start in the next
  // frame.
  auto pending = std::move(pending_starts_);
  pending_starts_.clear();
  for (Script* s : pending) {
    if (!s || s->destroyed_) continue;
    // Cleared even when the script is disabled or its object inactive and start() is skipped.
    // Otherwise script_enabled() would take it as still queued and never queue it again.
    s->start_pending_ = false;
    if (s->started_ || !s->enabled() || !s->object().active_in_hierarchy()) continue;
    // Set before the call, so a start handler that throws is not run a second time.
    s->started_ = true;
    guarded(*s, "start", [&] { s->start(); });
  }
}

void EngineImpl::run_updates() {
  // The count is fixed and the list is indexed, because an update may add scripts and reallocate
  // the list. Late arrivals wait for the next frame, and `started_` keeps update() from running
  // before start().
  const std::size_t n = scripts_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Script* s = scripts_[i];
    if (!s || s->destroyed_ || !s->started_ || !s->enabled() || !s->object().active_in_hierarchy()) continue;
    guarded(*s, "update", [&] { s->update(); });
  }
}

void EngineImpl::run_component_ticks() {
  // Animators and waypoint followers move in game time, audio sources in real time. At a time
  // scale of 0, dt is 0 and the first two stand still, while audio still gets 1/60 s at 60 ticks
  // per second.
  const float dt = clock_.delta;
  const float real_dt = 1.0f / static_cast<float>(clock_.tps);
  const std::size_t n = tickables_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = tickables_[i];
    if (!c || !c->enabled() || !c->object().active_in_hierarchy()) continue;
    if (c->is<Animator>())
      static_cast<Animator*>(c)->tick(dt);
    else if (c->is<WaypointFollower>())
      static_cast<WaypointFollower*>(c)->tick(dt);
    else if (c->is<AudioSource>())
      static_cast<AudioSource*>(c)->tick(real_dt);
  }
}

// ---- lifecycle -----------------------------------------------------------------------------

void EngineImpl::register_component(Component& c) {
  // The component must already have its owner. A script on an inactive object is merely listed
  // here; its awake handler waits for object_activated().
  if (auto* s = dynamic_cast<Script*>(&c)) {
    scripts_.push_back(s);
    if (c.owner()->active_in_hierarchy()) {
      // Added to an object that is already live: it joins at once.
      guarded(*s, "awake", [&] {
        // Set before the handler runs, so that activating or enabling the script from inside
        // awake() does not wake it twice.
        s->awoken_ = true;
        s->awake();
      });
      if (s->enabled()) script_enabled(*s);
    }
  } else if (dynamic_cast<Animator*>(&c) || dynamic_cast<WaypointFollower*>(&c) ||
             dynamic_cast<AudioSource*>(&c)) {
    tickables_.push_back(&c);
  }
}

void EngineImpl::object_activated(GameObject& object) {
  // Copy: an enable handler may add components.
  std::vector<Component*> comps;
  for (const auto& c : object.components()) comps.push_back(c.get());
  // Two passes: the scripts here are woken first, disabled ones too, and enabled afterwards. An
  // on_enable handler can therefore rely on its sibling scripts having had awake().
  for (Component* c : comps) {
    if (auto* s = dynamic_cast<Script*>(c)) {
      if (!s->awoken_) {
        s->awoken_ = true;
        guarded(*s, "awake", [&] { s->awake(); });
      }
    }
  }
  for (Component* c : comps) {
    if (!object.active_in_hierarchy()) return;  // a handler switched it off again
    if (auto* s = dynamic_cast<Script*>(c)) {
      if (s->enabled()) script_enabled(*s);
    } else if (auto* a = dynamic_cast<Animator*>(c)) {
      a->rewind();
    } else if (auto* au = dynamic_cast<AudioSource*>(c)) {
      if (au->play_on_awake && au->enabled()) au->play();
    }
  }
}

void EngineImpl::object_deactivated(GameObject& object) {
  // Sequences stop and overlaps are forgotten before any on_disable handler runs. The overlaps go
  // without an exit report, so a trigger_enter() after reactivation counts as a new entry.
  stop_sequences_of_object(&object);
  for (const auto& c : object.components()) {
    if (auto* col = dynamic_cast<BoxCollider*>(c.get())) forget_overlaps(*col);
    if (auto* au = dynamic_cast<AudioSource*>(c.get())) au->stop();
  }
  // Collected first, since an on_disable handler may add components to the object while this loop
  // runs.
  std::vector<Script*> scripts;
  for (const auto& c : object.components())
    if (auto* s = dynamic_cast<Script*>(c.get())) scripts.push_back(s);
  for (Script* s : scripts)
    if (s->enabled() && s->awoken_) guarded(*s, "on_disable", [&] { s->on_disable(); });
}

void EngineImpl::script_enabled(Script& s) {
  if (!s.awoken_) {
    s.awoken_ = true;
    guarded(s, "awake", [&] { s.awake(); });
  }
  guarded(s, "on_enable", [&] { s.on_enable(); });
  // A script switched off and on again before its first frame gets on_enable twice but is queued
  // for start() once.
  if (!s.started_ && !s.start_pending_) {
    s.start_pending_ = true;
    pending_starts_.push_back(&s);
  }
}

void EngineImpl::script_disabled(Script& s) {
  guarded(s, "on_disable", [&] { s.on_disable(); });
}

// ---- timed sequences -----------------------------------------------------------------------

SequenceHandle EngineImpl::start_sequence(Script& owner, Sequence sequence) {
  auto handle = sequence.release();
  if (!handle) return {};
  // The sequence needs a live owner on an active object. Failing that, its coroutine frame is
  // destroyed here, as no list would hold it to free it later.
  if (owner.destroyed_ || !owner.owner() || !owner.object().active_in_hierarchy()) {
    Log::fault(Fault::sequence_not_started,
               std::string("timed sequence of ") + owner.type_name() + " not started: object '" +
                   (owner.owner() ? owner.object().path() : std::string("?")) + "' is inactive");
    handle.destroy();
    return {};
  }
  // The slot sits in the coroutine's promise, so its address holds for as long as the frame does.
  // `sequences_` can keep raw pointers, even if the first step starts more sequences and the list
  // reallocates.
  SequenceSlot& slot = handle.promise().slot;
  slot.id = next_sequence_id_++;
  slot.owner = &owner;
  slot.object = &owner.object();
  slot.handle = handle;
  sequences_.push_back(&slot);
  SequenceHandle result{slot.id};
  // The first step runs now, inside the caller, not at the next sequence pass; the sequence may
  // already have ended when the handle is returned.
  resume(slot);
  return result;
}

inline void EngineImpl::resume(SequenceSlot& slot) {
  // While this is set run_sequences() passes the slot by, so a step that steps the engine again
  // cannot resume a coroutine that is already running.
  slot.executing = true;
  slot.clock = WaitClock::none;  // stays so if the step suspends on anything but a wait
  slot.handle.resume();
  slot.executing = false;
  // A sequence ends in three ways: it ran to its end, it threw, or it was stopped during this
  // step.
  if (slot.handle.done() || slot.handle.promise().error || slot.state != SequenceSlot::State::running)
      [[unlikely]] {
    end_slot(slot);
    return;
  }
  // The clocks do not move during a step, so the wait began now.
  slot.waited_in_frame = clock_.frame;
  // A wait of zero or less gives 0 ticks, which still means the next frame at the earliest. At 60
  // ticks per second, 0.5 s is 30 ticks: a real wait begun in frame 100 is due in frame 130, while
  // a game wait takes 60 frames at half speed.
  const double ticks = slot.wait_seconds > 0.0 ? slot.wait_seconds * clock_.tps : 0.0;
  if (slot.clock == WaitClock::game)
    slot.wait_until = clock_.scaled_ticks + ticks;
  else if (slot.clock == WaitClock::real)
    slot.wait_until = static_cast<double>(clock_.frame) + ticks;
}

void EngineImpl::end_slot(SequenceSlot& slot) {
  auto& promise = slot.handle.promise();
  if (promise.error) {
    // The stored exception has to be rethrown to get at its message. An error derived from
    // std::exception goes unlogged when the owner has been destroyed.
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& e) {
      if (slot.owner && !slot.owner->destroyed_)
        Log::fault(fault_kind(Fault::sequence_error, e),
                   stopped_message(*slot.owner, "timed sequence", e.what()));
    } catch (...) {
      Log::fault(Fault::sequence_error, "timed sequence stopped by an unknown error");
    }
    promise.error = nullptr;
  }
  // A sequence that was stopped keeps that state; one still marked running becomes done.
  if (slot.state == SequenceSlot::State::running) slot.state = SequenceSlot::State::done;
  needs_compact_ = true;  // the frame holds the slot: compact() frees both
}

void EngineImpl::run_sequences() {
  in_sequence_pass_ = true;
  // The clocks stand still for the whole pass.
  const std::int64_t frame = clock_.frame;
  // Rounding can make a wait of six ticks come out a hair above 6. The small allowance lets it end
  // on the sixth tick instead of a frame late.
  const double game_now = clock_.scaled_ticks + kTickEpsilon;
  const double real_now = static_cast<double>(clock_.frame) + kTickEpsilon;
  const std::size_t n = sequences_.size();
  for (std::size_t i = 0; i < n; ++i) {
    SequenceSlot& slot = *sequences_[i];
    // Sequences that already took a step this frame, such as one started in an update, wait for
    // the next frame even if their wait is zero.
    if (slot.state != SequenceSlot::State::running || slot.executing || slot.waited_in_frame >= frame)
      continue;
    bool due = true;
    if (slot.clock == WaitClock::game)
      due = game_now >= slot.wait_until;
    else if (slot.clock == WaitClock::real)
      due = real_now >= slot.wait_until;
    if (due) resume(slot);
  }
  in_sequence_pass_ = false;
}

void EngineImpl::stop_slot(SequenceSlot& slot) {
  if (slot.state != SequenceSlot::State::running) return;
  // It is never resumed again; a sequence that is running right now ends at its next wait.
  slot.state = SequenceSlot::State::stopped;
  needs_compact_ = true;
}

// Both the id and the owner must match, so a script cannot stop another script's sequence with its
// handle.
void EngineImpl::stop_sequence(Script& owner, SequenceHandle handle) {
  for (auto& slot : sequences_)
    if (slot->id == handle.id && slot->owner == &owner) stop_slot(*slot);
}

void EngineImpl::stop_sequences_of(const Script* owner) {
  for (std::size_t i = 0; i < sequences_.size(); ++i)
    if (sequences_[i]->owner == owner) stop_slot(*sequences_[i]);
}

void EngineImpl::stop_sequences_of_object(const GameObject* object) {
  for (std::size_t i = 0; i < sequences_.size(); ++i)
    if (sequences_[i]->object == object) stop_slot(*sequences_[i]);
}

std::size_t EngineImpl::live_sequence_count() const {
  return static_cast<std::size_t>(std::count_if(sequences_.begin(), sequences_.end(), [](const auto& s) {
    return s->state == SequenceSlot::State::running;
  }));
}

std::size_t EngineImpl::orphaned_sequence_count() const {
  return static_cast<std::size_t>(std::count_if(sequences_.begin(), sequences_.end(), [](const auto& s) {
    // Finds sequences still due to run although their script is gone or their object inactive. The
    // owner is tested before the object is touched, and a sequence in the middle of a step is not
    // counted.
    return s->state == SequenceSlot::State::running && !s->executing &&
           (!s->owner || s->owner->destroyed_ || !s->object->active_in_hierarchy());
  }));
}

// ---- delayed calls -------------------------------------------------------------------------

void EngineImpl::invoke(Script& owner, std::string_view method, double seconds) {
  // typeid on the reference gives the script's actual class, so methods registered for that class
  // are found by name. An unknown name is logged and nothing is scheduled.
  const TypeInfo* type = TypeRegistry::get().find(std::type_index(typeid(owner)));
  const MethodInfo* m = type ? type->method(method) : nullptr;
  if (!m) {
    Log::fault(Fault::unknown_delayed_call, std::string("delayed call of ") + owner.type_name() + "." +
                                                std::string(method) + " not scheduled: no such method");
    return;
  }
  if (seconds < 0.0) seconds = 0.0;
  // The due time is in scaled ticks: 2 s at 60 ticks per second is 120 ticks ahead, and it recedes
  // as the time scale drops. The frame number keeps a zero delay from firing in the frame that
  // scheduled it.
  delayed_.push_back({&owner, std::string(method), m, clock_.scaled_ticks + seconds * clock_.tps,
                      clock_.frame, next_delayed_seq_++});
}

void EngineImpl::cancel_invoke(const Script& owner, std::string_view method) {
  // An empty method name cancels whatever this script has pending. Entries lose their owner but
  // stay in the list, so run_delayed_calls() may be in progress.
  for (auto& d : delayed_)
    if (d.owner == &owner && (method.empty() || d.method == method)) d.owner = nullptr;
  needs_compact_ = true;
}

bool EngineImpl::is_invoking(const Script& owner, std::string_view method) const {
  return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& d) {
    return d.owner == &owner && (method.empty() || d.method == method);
  });
}

void EngineImpl::run_delayed_calls() {
  // Which calls are due is settled as the phase begins; calls they schedule wait for a later frame.
  struct Due {
    double due;
    std::uint64_t seq;
  };
  // Sequence numbers are noted instead of pointers, because a call that schedules another may
  // reallocate `delayed_`.
  std::vector<Due> due;
  for (const auto& d : delayed_)
    if (d.owner && d.scheduled_frame < clock_.frame && clock_.scaled_ticks + kTickEpsilon >= d.due)
      due.push_back({d.due, d.seq});
  if (due.empty()) return;
  needs_compact_ = true;
  // Earlier due times go first and ties keep scheduling order: a call due at 119.5 runs before one
  // due at 120, even if it was scheduled later.
  std::sort(due.begin(), due.end(),
            [](const Due& a, const Due& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); });
  for (const Due& next : due) {
    // An earlier call of this frame may have cancelled this one or destroyed its script.
    auto it = std::find_if(delayed_.begin(), delayed_.end(),
                           [&](const DelayedCall& d) { return d.seq == next.seq; });
    if (it == delayed_.end() || !it->owner || it->owner->destroyed_) continue;
    // Owner and method are copied out before the call, since the method may schedule again and
    // invalidate `it`. With the owner cleared first, is_invoking() no longer counts this call
    // while it runs.
    Script& owner = *it->owner;
    const MethodInfo* method = it->info;
    it->owner = nullptr;  // fired: no longer pending
    guarded(owner, method->name.c_str(), [&] { method->call(owner, CallArg{}); });
  }
}

// ---- triggers ------------------------------------------------------------------------------

namespace {
bool usable(const BoxCollider& c) { return c.enabled() && c.owner() && c.object().active_in_hierarchy(); }
}  // namespace

// Pairs are ordered: a collider inside a volume is a different entry from the same two the other
// way round.
bool EngineImpl::overlapping(const BoxCollider& a, const BoxCollider& volume) const {
  return std::any_of(overlaps_.begin(), overlaps_.end(),
                     [&](const Overlap& o) { return o.a == &a && o.b == &volume; });
}

void EngineImpl::trigger_enter(BoxCollider& a, BoxCollider& volume) {
  if (!usable(a) || !usable(volume) || overlapping(a, volume)) return;
  // Recorded before the handlers run, so a repeated enter from inside one is ignored and an exit
  // from inside one is recognised.
  overlaps_.push_back({&a, &volume});
  deliver_trigger(a, volume, Engine::TriggerEvent::enter);
}

void EngineImpl::trigger_stay(BoxCollider& a, BoxCollider& volume) {
  if (!usable(a) || !usable(volume) || !overlapping(a, volume)) return;
  deliver_trigger(a, volume, Engine::TriggerEvent::stay);
}

void EngineImpl::trigger_exit(BoxCollider& a, BoxCollider& volume) {
  // Unlike enter and stay, an exit does not ask whether the colliders are still usable, so one
  // disabled while inside can still leave. The pair is erased before delivery, so a second exit
  // reports nothing.
  if (!overlapping(a, volume)) return;
  std::erase_if(overlaps_, [&](const Overlap& o) { return o.a == &a && o.b == &volume; });
  deliver_trigger(a, volume, Engine::TriggerEvent::exit);
}

void EngineImpl::forget_overlaps(const BoxCollider& collider) {
  std::erase_if(overlaps_, [&](const Overlap& o) { return o.a == &collider || o.b == &collider; });
}

void EngineImpl::deliver_trigger(BoxCollider& a, BoxCollider& b, Engine::TriggerEvent event) {
  auto tell = [&](GameObject& receiver, BoxCollider& other) {
    // The scripts as the report begins: a handler may add components. Up to eight without the heap.
    std::array<Script*, 8> few{};
    std::vector<Script*> many;
    std::size_t count = 0;
    for (const auto& c : receiver.components())
      if (auto* s = dynamic_cast<Script*>(c.get())) {
        // On the ninth script the first eight are copied to `many`, and that one and later ones
        // are appended there. With nine scripts the count is 9, so the loop below reads from
        // `many`.
        if (count == few.size()) many.assign(few.begin(), few.end());
        if (count < few.size())
          few[count] = s;
        else
          many.push_back(s);
        ++count;
      }
    for (std::size_t i = 0; i < count; ++i) {
      Script* s = count <= few.size() ? few[i] : many[i];
      // Tested again before each handler, because the one before it may have disabled this script
      // or switched off the receiver.
      if (s->destroyed_ || !s->enabled() || !receiver.active_in_hierarchy()) continue;
      switch (event) {
        case Engine::TriggerEvent::enter:
          guarded(*s, "on_trigger_enter", [&] { s->on_trigger_enter(other); });
          break;
        case Engine::TriggerEvent::stay:
          guarded(*s, "on_trigger_stay", [&] { s->on_trigger_stay(other); });
          break;
        case Engine::TriggerEvent::exit:
          guarded(*s, "on_trigger_exit", [&] { s->on_trigger_exit(other); });
          break;
      }
    }
  };
  // A collider on a child of a rigid body also reports to the body's object, as physics does.
  struct Receivers {
    std::array<GameObject*, 2> objects{};
    std::size_t count = 0;
  };
  auto receivers = [](BoxCollider& c) {
    Receivers r;
    r.objects[r.count++] = &c.object();
    // Climbs to the nearest ancestor with a rigid body, unless the collider's own object has one.
    // A collider on Truck/Bumper with the body on Truck reports to Bumper first, then Truck.
    for (GameObject* p = c.object().parent(); p && !c.object().get_component<RigidBody>(); p = p->parent())
      if (p->get_component<RigidBody>()) {
        r.objects[r.count++] = p;
        break;
      }
    return r;
  };
  // Both sides are worked out before any handler runs, so a handler that moves objects in the
  // hierarchy does not change who is told.
  const Receivers ra = receivers(a);
  const Receivers rb = receivers(b);
  for (std::size_t i = 0; i < ra.count; ++i) tell(*ra.objects[i], b);
  for (std::size_t i = 0; i < rb.count; ++i) tell(*rb.objects[i], a);
}

// ---- indexes by kind -----------------------------------------------------------------------

const std::vector<void*>& EngineImpl::index(std::size_t slot, IndexFill fill) {
  // The list for a slot is rebuilt when the structure version has moved on since it was filled,
  // and otherwise returned as it stands. A slot must therefore keep to one kind of fill.
  if (slot >= indexes_.size()) indexes_.resize(slot + 1);
  Index& index = indexes_[slot];
  if (index.version == structure_version_) return index.entries;
  index.entries.clear();
  struct Walk {
    IndexFill fill;
    std::vector<void*>& out;
    void operator()(GameObject& o) const {
      // The object comes before its children, and the active scene before the persistent one, so
      // entries follow the order down the scenes.
      fill(o, out);
      for (const auto& c : o.children()) (*this)(*c);
    }
  } walk{fill, index.entries};
  for (Scene* s : {active_.get(), persistent_.get()})
    if (s)
      for (const auto& r : s->roots) walk(*r);
  index.version = structure_version_;
  return index.entries;
}

std::size_t next_index_slot() {
  // The counter is shared across the program and each call hands out a new number, so a caller has
  // to keep its number to find its list again.
  static std::size_t next = 0;
  return next++;
}

// ---- services ------------------------------------------------------------------------------

TickConnection EngineImpl::add_service_tick(std::function<void(double)> tick) {
  return TickConnection(service_ticks_, service_ticks_->add(std::move(tick)));
}

void EngineImpl::app_pause(bool paused) {
  // Queued, not run at once: the handlers run at the next deliver_posted(), whether from step() or
  // called directly. Scripts that have not started yet are told as well.
  posted_.push_back([this, paused] {
    std::vector<Script*> list(scripts_.begin(), scripts_.end());
    for (Script* s : list) {
      if (!s || s->destroyed_ || !s->enabled() || !s->object().active_in_hierarchy()) continue;
      guarded(*s, "on_application_pause", [&] { s->on_application_pause(paused); });
    }
  });
}

}  // namespace detail

// ---- Engine: the public face ---------------------------------------------------------------

Engine::Engine(EngineConfig config) {
  // One engine at a time, and the configuration must bring both a store and app services. impl_ is
  // built before clock_, which points into it.
  assert(!g_engine && "one engine at a time");
  assert(config.store && config.app);
  link_builtin_components();
  impl_ = std::make_unique<detail::EngineImpl>(*this, std::move(config));
  clock_ = &impl_->clock_;
  g_engine = this;
  detail::EngineImpl::current_ = impl_.get();
}

Engine::~Engine() {
  // shutdown() has to come first: handlers that run during the unload may still call
  // Engine::current().
  impl_->shutdown();
  g_engine = nullptr;
  detail::EngineImpl::current_ = nullptr;
}

Engine& Engine::current() {
  assert(g_engine);
  return *g_engine;
}
bool Engine::exists() { return g_engine != nullptr; }

void Engine::log_handler_error(const Script& script, const char* handler, const std::exception& caught) {
  Log::fault(fault_kind(Fault::handler_error, caught), stopped_message(script, handler, caught.what()));
}

Result<void> Engine::load_settings() { return impl_->load_settings(); }
std::string Engine::setting(std::string_view key) const {
  // A missing key gives an empty string, which a caller cannot tell from a setting that is present
  // but empty.
  auto it = impl_->settings_.find(key);
  return it == impl_->settings_.end() ? std::string() : it->second;
}
const std::vector<std::string>& Engine::build_list() const { return impl_->build_list_; }
// Replaces the list as given, without the check load_settings() makes that each scene file can be
// read.
void Engine::set_build_list(std::vector<std::string> names) { impl_->build_list_ = std::move(names); }
std::filesystem::path Engine::scene_file(std::string_view name) const { return impl_->scene_file(name); }
const std::filesystem::path& Engine::assets_dir() const { return impl_->config_.assets_dir; }

void Engine::step() { impl_->step(); }

Result<void> Engine::load_scene_now(std::string_view name) { return impl_->load_scene_now(name); }
void Engine::load_scene(std::string_view name) { impl_->load_scene(name); }
void Engine::load_scene(int build_index) { impl_->load_scene(build_index); }
std::shared_ptr<AsyncLoad> Engine::load_scene_async(std::string_view name) {
  return impl_->load_scene_async(name);
}
Scene* Engine::active_scene() const { return impl_->active_.get(); }
Scene& Engine::persistent_scene() { return *impl_->persistent_; }
void Engine::dont_destroy_on_load(GameObject& object) { impl_->dont_destroy_on_load(object); }
GameObject* Engine::instantiate(GameObject& original) { return impl_->instantiate(original); }
GameObject& Engine::create_object(std::string name, GameObject* parent) {
  return impl_->create_object(std::move(name), parent);
}
void Engine::destroy(GameObject& object) { impl_->destroy(object); }
GameObject* Engine::find(std::string_view path) const { return impl_->find(path); }
std::vector<Scene*> Engine::scenes() const { return {impl_->active_.get(), impl_->persistent_.get()}; }
const std::string& Engine::last_load_error() const { return impl_->last_load_error_; }

void Engine::trigger_enter(BoxCollider& a, BoxCollider& volume) { impl_->trigger_enter(a, volume); }
void Engine::trigger_stay(BoxCollider& a, BoxCollider& volume) { impl_->trigger_stay(a, volume); }
void Engine::trigger_exit(BoxCollider& a, BoxCollider& volume) { impl_->trigger_exit(a, volume); }
bool Engine::overlapping(const BoxCollider& a, const BoxCollider& volume) const {
  return impl_->overlapping(a, volume);
}

ProgressStore& Engine::store() { return *impl_->store_; }
AppServices& Engine::app() { return *impl_->app_; }
Hud& Engine::hud() { return impl_->hud_; }
void Engine::app_pause(bool paused) { impl_->app_pause(paused); }
void Engine::deliver_posted() { impl_->deliver_posted(); }
void Engine::post(std::function<void()> fn) { impl_->posted_.push_back(std::move(fn)); }
TickConnection Engine::add_service_tick(std::function<void(double)> tick) {
  return impl_->add_service_tick(std::move(tick));
}

// ---- TickConnection ------------------------------------------------------------------------

TickConnection::TickConnection(TickConnection&& other) noexcept
    : ticks_(std::move(other.ticks_)), id_(std::exchange(other.id_, 0)) {}

// The tick held so far is removed before the other is taken over. The self-check matters because
// disconnect() would otherwise drop the very tick being assigned.
TickConnection& TickConnection::operator=(TickConnection&& other) noexcept {
  if (this != &other) {
    disconnect();
    ticks_ = std::move(other.ticks_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TickConnection::disconnect() noexcept {
  // The id is cleared first, so a second disconnect does nothing. The tick list is held weakly:
  // once it has gone, lock() gives null and there is nothing to remove.
  const std::uint64_t id = std::exchange(id_, 0);
  if (auto ticks = ticks_.lock(); ticks && id != 0) ticks->remove(id);
  ticks_.reset();
}

bool TickConnection::connected() const {
  auto ticks = ticks_.lock();
  return ticks && id_ != 0 && ticks->contains(id_);
}

const std::vector<Script*>& Engine::scripts() const { return impl_->scripts_; }
std::size_t Engine::live_sequence_count() const { return impl_->live_sequence_count(); }
std::size_t Engine::orphaned_sequence_count() const { return impl_->orphaned_sequence_count(); }
std::size_t Engine::frame_work() const { return impl_->frame_work_; }
const std::vector<void*>& Engine::index(std::size_t slot, detail::IndexFill fill) const {
  return impl_->index(slot, fill);
}
std::size_t Engine::service_tick_count() const {
  // Ticks removed during the current pass still sit in `entries` with id 0 and are left out; those
  // added during it are counted from `added`.
  const auto& ticks = *impl_->service_ticks_;
  return static_cast<std::size_t>(std::count_if(ticks.entries.begin(), ticks.entries.end(),
                                                [](const auto& e) { return e.id != 0; })) +
         ticks.added.size();
}

}  // namespace hl
