// A test-only script that records each handler call as "<object>:<handler>" and runs hooks a
// test sets per object name, before or after the scene that holds the object is loaded.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hl/engine.h"
#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace hl::test {

class Spy : public Script {
 public:
  struct Hooks {
    std::function<void(Spy&)> awake, on_enable, start, update, on_disable, on_destroy, ping;
    std::function<void(Spy&, BoxCollider&)> enter, stay, exit;
  };
  // What ran, in order; the hooks for each object name. Tests clear both in SetUp/TearDown.
  static inline std::vector<std::string> events;
  static inline std::map<std::string, Hooks> hooks;
  static void reset() {
    events.clear();
    hooks.clear();
  }

  // Fields a scene can wire.
  Ref<GameObject> target;
  RefList<GameObject> items;
  Ref<Text> label;
  List<int> numbers;
  float delay = 0.0f;
  int count = 0;
  bool flag = false;
  std::string note;

  void record(const std::string& what) { events.push_back(object().name() + ":" + what); }

  void awake() override { run("awake", &Hooks::awake); }
  void on_enable() override { run("on_enable", &Hooks::on_enable); }
  void start() override { run("start", &Hooks::start); }
  void update() override { run("update", &Hooks::update); }
  void on_disable() override { run("on_disable", &Hooks::on_disable); }
  void on_destroy() override { run("on_destroy", &Hooks::on_destroy); }
  void on_trigger_enter(BoxCollider& other) override { run_trigger("enter", &Hooks::enter, other); }
  void on_trigger_stay(BoxCollider& other) override { run_trigger("stay", &Hooks::stay, other); }
  void on_trigger_exit(BoxCollider& other) override { run_trigger("exit", &Hooks::exit, other); }

  // Methods for delayed calls and button bindings.
  void Ping() { run("Ping", &Hooks::ping); }
  void Pong() { record("Pong"); }
  void Take(int value) { record("Take " + std::to_string(value)); }
  void Reach() {
    record("Reach");
    (void)items[5];
    record("after Reach");
  }

 private:
  void run(const char* what, std::function<void(Spy&)> Hooks::*hook) {
    record(what);
    auto it = hooks.find(object().name());
    if (it != hooks.end() && it->second.*hook) {
      auto fn = it->second.*hook;  // the hook may replace itself
      fn(*this);
    }
  }
  void run_trigger(const char* what, std::function<void(Spy&, BoxCollider&)> Hooks::*hook,
                   BoxCollider& other) {
    record(std::string(what) + " " + other.object().name());
    auto it = hooks.find(object().name());
    if (it != hooks.end() && it->second.*hook) {
      auto fn = it->second.*hook;
      fn(*this, other);
    }
  }
};

// Registered once for the whole test binary: an inline variable has a single definition however
// many test files include this header.
inline void describe_spy(TypeBuilder<Spy>& t) {
  t.field("target", &Spy::target).field("items", &Spy::items).field("label", &Spy::label);
  t.field("numbers", &Spy::numbers).field("delay", &Spy::delay).field("count", &Spy::count);
  t.field("flag", &Spy::flag).field("note", &Spy::note);
  t.method("Ping", &Spy::Ping).method("Pong", &Spy::Pong).method("Take", &Spy::Take);
  t.method("Reach", &Spy::Reach);
}
inline const TypeRegistrar<Spy> spy_registration("Spy", &describe_spy);

// An engine fixture whose spy log and hooks start empty and are dropped before the engine goes,
// so that the destroy handlers of the final unload run no test hook.
class SpyTest : public EngineTest {
 protected:
  void SetUp() override { Spy::reset(); }
  void TearDown() override { Spy::hooks.clear(); }
  std::vector<std::string>& events() { return Spy::events; }
  Spy& spy(const std::string& path) { return script<Spy>(path); }
  Spy::Hooks& hook(const std::string& object_name) { return Spy::hooks[object_name]; }
  // The events since the last call, and forgets them.
  std::vector<std::string> take() { return std::exchange(Spy::events, {}); }
};

}  // namespace hl::test
