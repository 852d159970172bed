/*
 * Plays the game at random from a seed and stops at the first broken rule or once the frame budget
 * is used up. Each step draws an action by weight, runs it at once or over several frames, then
 * plays some more frames and checks the game after each of them. Meanwhile the store's writes
 * reach the open coin ledger through a watcher, and the checks ask the ledger whether it could
 * explain them. The monkey scenario command starts a play and reports its result.
 */
#include "monkey.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>

#include "hl/log.h"
#include "hl/reflect.h"

namespace hl {
namespace {

// Just one of the two functions is set; play tells the kinds apart by testing action for null.
struct NamedAction {
  std::string name;
  int weight;
  Monkey::Action action;             // at once
  Monkey::FrameAction frame_action;  // or with frames in the middle
};

// A static inside the function is built on first use, so actions can be added during static
// initialisation, whatever the order of the source files.
std::vector<NamedAction>& actions() {
  static std::vector<NamedAction> a;
  return a;
}
std::vector<std::pair<std::string, Monkey::Invariant>>& invariants() {
  static std::vector<std::pair<std::string, Monkey::Invariant>> i;
  return i;
}

// Walks depth first, and an inactive object cuts off its whole subtree. Whether a component is
// enabled is left to want.
void collect(GameObject& o, std::vector<Component*>& out, bool (*want)(Component&)) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (want(*c)) out.push_back(c.get());
  for (const auto& child : o.children()) collect(*child, out, want);
}

// The pointers are borrowed and say nothing about later destruction, so a caller should pick and
// use them before game code can run, or hold a Ref.
std::vector<Component*> live(ScenarioRunner& r, bool (*want)(Component&)) {
  std::vector<Component*> out;
  for (Scene* s : r.engine().scenes())
    for (const auto& root : s->roots) collect(*root, out, want);
  return out;
}

template <class T>
T* pick(std::vector<Component*>& from, Random& rng) {
  // The cast is unchecked: T must be the type that the filter which built the list tested for.
  if (from.empty()) return nullptr;
  return static_cast<T*>(from[rng.index(from.size())]);
}

// The price of a vehicle in every live script that prices vehicles (the garages).
std::vector<long long> vehicle_prices(ScenarioRunner& r, long long vehicle) {
  std::vector<long long> prices;
  for (Script* s : r.engine().scripts()) {
    if (!s || s->destroyed()) continue;
    const TypeInfo* info = TypeRegistry::get().find(s->type_name());
    if (!info) continue;
    for (const auto& f : info->fields) {
      if (f.kind != FieldKind::int_list || f.name != "VehiclePrice") continue;
      const auto& list = *static_cast<List<int>*>(f.address(s));
      // A list of 0, 2000, 5000 gives 2000 for vehicle 1 and adds nothing for vehicle 3 or -1.
      if (vehicle >= 0 && static_cast<std::size_t>(vehicle) < list.size()) prices.push_back(list[vehicle]);
    }
  }
  return prices;
}

// The ledger of the play under way, shared with the watcher that the runner's store tells of
// every write the game makes; empty between plays.
struct LedgerWatch {
  std::shared_ptr<std::unique_ptr<CoinLedger>> current;
};

// Opens the ledger for one play and closes it when the play ends, however it ends.
class OpenLedger {
 public:
  explicit OpenLedger(ScenarioRunner& r) : current_(r.state<LedgerWatch>("monkey.ledger").current) {
    // Only the runner's first play registers the watcher; later plays swap the ledger inside the
    // shared slot. A second watcher would report each write to the ledger twice.
    if (!current_) {
      current_ = std::make_shared<std::unique_ptr<CoinLedger>>();
      r.watch_store([current = current_](std::string_view key, const ProgressStore::Value& value) {
        if (*current) (*current)->written(key, value);
      });
    }
    // The ledger starts from the balance stored now, so it judges only what changes during this
    // play.
    ProgressStore& store = r.engine().store();
    *current_ = std::make_unique<CoinLedger>(
        store.get_int("TotalCash"),
        CoinLedger::Game{[&r](long long vehicle) { return vehicle_prices(r, vehicle); },
                         [&store] { return store.get_int("UnlockAllCars") == 1; }});
  }
  OpenLedger(const OpenLedger&) = delete;
  OpenLedger& operator=(const OpenLedger&) = delete;
  ~OpenLedger() { current_->reset(); }
  CoinLedger& operator*() const { return **current_; }

 private:
  // A reference, so that the slot made in the constructor lands in the runner's state and the next
  // play finds it.
  std::shared_ptr<std::unique_ptr<CoinLedger>>& current_;
};

// Runs at every play but adds the actions once; adding them again would change the odds. The
// weights here sum to 100, so with no other actions a button press is drawn half the time.
void register_builtin_actions() {
  static bool done = false;
  if (done) return;
  done = true;
  Monkey::add_action("press a shown button", 50, [](ScenarioRunner& r, Random& rng) {
    auto buttons = live(r, [](Component& c) {
      auto* b = dynamic_cast<Button*>(&c);
      return b && b->interactable && b->enabled();
    });
    // A tap: down, up, then the click, as the pointer layer delivers it.
    if (auto* b = pick<Button>(buttons, rng)) {
      // A handler may destroy the button, so each later step goes through the Ref and not through
      // b.
      Ref<Button> alive(b);
      b->pointer_down();
      if (alive) alive->pointer_up();
      if (alive) alive->press();
    }
  });
  Monkey::add_action("drive into a trigger volume", 30, [](ScenarioRunner& r, Random& rng) {
    auto players = live(r, [](Component& c) {
      auto* col = dynamic_cast<BoxCollider*>(&c);
      return col && col->enabled() && !col->is_trigger && col->object().get_component<DrivingController>();
    });
    auto volumes = live(r, [](Component& c) {
      auto* col = dynamic_cast<BoxCollider*>(&c);
      return col && col->enabled() && col->is_trigger;
    });
    auto* p = pick<BoxCollider>(players, rng);
    auto* v = pick<BoxCollider>(volumes, rng);
    if (!p || !v) return;
    // The event is handed to the engine directly, without moving the vehicle. A pair that already
    // overlaps gets the exit, so it is not entered twice in a row.
    if (r.engine().overlapping(*p, *v))
      r.engine().trigger_exit(*p, *v);
    else
      r.engine().trigger_enter(*p, *v);
  });
  Monkey::add_frame_action("background and back", 5, [](ScenarioRunner& r, Random& rng) -> FrameTask {
    r.engine().app_pause(true);
    co_await r.frames(rng.between(1, 120));
    r.engine().app_pause(false);
  });
  Monkey::add_action("toggle the network", 5,
                     [](ScenarioRunner& r, Random&) { r.app().online = !r.app().online; });
  Monkey::add_frame_action("wait", 10, [](ScenarioRunner& r, Random& rng) -> FrameTask {
    co_await r.frames(rng.between(30, 600));
  });
}

}  // namespace

void Monkey::add_action(std::string name, int weight, Action action) {
  actions().push_back({std::move(name), weight, std::move(action), nullptr});
}
void Monkey::add_frame_action(std::string name, int weight, FrameAction action) {
  actions().push_back({std::move(name), weight, nullptr, std::move(action)});
}
void Monkey::add_invariant(std::string name, Invariant invariant) {
  invariants().emplace_back(std::move(name), std::move(invariant));
}

// A coroutine that keeps r and result by reference: both must outlive it. It adds to result, whose
// frames count against the budget, so the caller passes a fresh one. A broken rule comes back in
// result.failure and is not thrown.
FrameTask Monkey::play(ScenarioRunner& r, std::uint64_t seed, double minutes, Result& result,
                       bool allow_data_errors) {
  register_builtin_actions();
  Random rng(seed);
  // Two minutes at 60 ticks a second make 7200 frames. The budget is compared between steps only,
  // so the last step may run past it.
  const long long budget = static_cast<long long>(minutes * 60.0 * r.engine().ticks_per_second());
  std::vector<int> weights;
  for (const auto& a : actions()) weights.push_back(a.weight);
  OpenLedger open(r);
  CoinLedger& ledger = *open;
  std::array<std::size_t, kFaultKinds> faults_seen{};
  // The counts so far are the baseline, so faults from before the play are not blamed on it.
  for (std::size_t k = 0; k < kFaultKinds; ++k) faults_seen[k] = Log::fault_count(static_cast<Fault>(k));
  std::string last_action = "start";

  auto check = [&]() -> std::string {
    // Any fault the engine caught (a handler or sequence that threw, a sequence on an inactive
    // object, a delayed call of no method, a service callback that threw) fails the play; a
    // data error too, unless the play starts from data that is wrong on purpose.
    for (std::size_t k = 0; k < kFaultKinds; ++k) {
      const auto kind = static_cast<Fault>(k);
      const std::size_t count = Log::fault_count(kind);
      if (count == faults_seen[k]) continue;
      if (kind != Fault::data_error || !allow_data_errors)
        return std::string(fault_name(kind)) + ": " + Log::last_fault();
      if (result.data_errors == 0) result.first_data_error = Log::last_fault();
      result.data_errors += static_cast<long long>(count - faults_seen[k]);
      // Moving the baseline counts each data error once: from 3 to 5 adds 2, and the next check
      // adds nothing.
      faults_seen[k] = count;
    }
    // Settling must come before the failure is read, as it can be what finds a payment
    // unexplained.
    ledger.settle();
    if (!ledger.failure().empty()) return "coins: " + ledger.failure();
    if (auto n = r.engine().orphaned_sequence_count())
      return std::to_string(n) + " timed sequences outlived their object";
    for (auto& [name, inv] : invariants())
      if (auto err = inv(r); !err.empty()) return name + ": " + err;
    return {};
  };

  while (result.frames < budget) {
    // The weights match the list by index and a points into it, so no action may be added while a
    // play runs.
    const auto& a = actions()[rng.weighted(weights)];
    last_action = a.name;
    long long before = r.engine().frame_count();
    if (a.action) {
      a.action(r, rng);
    } else {
      FrameTask action = a.frame_action(r, rng);
      // Frames played inside the action are not checked one by one; their faults show in the next
      // check, because the counts accumulate.
      co_await action;
    }
    ledger.settle();  // what the action's own handlers wrote
    // Then a few frames, checked one by one.
    int frames = rng.between(1, 90);
    for (int i = 0; i < frames; ++i) {
      co_await r.frames(1);
      if (auto err = check(); !err.empty()) {
        // The step is the number of steps completed, so a failure during the first one reads step
        // 0.
        result.failure = err + " (seed " + std::to_string(seed) + ", step " + std::to_string(result.steps) +
                         ", after '" + last_action + "', frame " + std::to_string(r.engine().frame_count()) +
                         ")";
        result.frames += r.engine().frame_count() - before;
        result.paid = ledger.counts();
        co_return;
      }
    }
    result.frames += r.engine().frame_count() - before;
    ++result.steps;
    // Looked at once per step, so a scene that came and went within a step is not listed.
    if (Scene* scene = r.engine().active_scene()) result.scenes.insert(scene->name);
  }
  result.paid = ledger.counts();
}

namespace {
const bool registered = [] {
  // The words are taken by value, so that they live in the coroutine's frame across its
  // suspensions.
  ScenarioRunner::add_frame_command("monkey", [](ScenarioRunner& r, ScenarioRunner::Words w) -> FrameTask {
    constexpr const char* kAllow = "allow-data-errors";
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != kAllow))
      r.malformed("monkey takes SEED MINUTES [allow-data-errors]");
    constexpr double kLongest = 1e6;  // game minutes
    // Seeds start at 0, so the cast to unsigned keeps the number and the printed seed can be typed
    // in again.
    long long seed = r.integer(w[0], 0, std::numeric_limits<long long>::max());
    double minutes = r.number(w[1], 0.0, kLongest);
    Monkey::Result result;
    FrameTask play = Monkey::play(r, static_cast<std::uint64_t>(seed), minutes, result, w.size() == 3);
    co_await play;
    std::string scenes;
    for (const auto& name : result.scenes) scenes += " " + name;
    std::printf("monkey: seed %lld, %lld steps, %lld frames, coins %d, scenes:%s\n", seed, result.steps,
                result.frames, r.engine().store().get_int("TotalCash"), scenes.c_str());
    std::printf(
        "monkey: coins explained by %lld cargo and %lld mode-2 completions, %lld rewards, %lld purchases\n",
        result.paid.cargo_completions, result.paid.mode2_completions, result.paid.rewards,
        result.paid.purchases);
    if (result.data_errors)
      std::printf("monkey: %lld data errors allowed, the first: %s\n", result.data_errors,
                  result.first_data_error.c_str());
    r.check(result.failure.empty(), "every invariant to hold", result.failure);
  });
  return true;
}();
}  // namespace

}  // namespace hl
