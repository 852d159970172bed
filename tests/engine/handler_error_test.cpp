// A script fault (an index past the end, an empty reference, a missing child) stops the handler
// it happens in, is logged with the script, the handler and what was missing, and counted as a
// data error wherever it was caught; any other exception counts as a fault of where it was
// caught. The game goes on.
#include <gmock/gmock.h>

#include <stdexcept>

#include "hl/log.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

// Drives the script on object A into one fault at a time and checks what is left in the log and
// the fault counters. The fault functions are planted as hooks on A or run inside a timed
// sequence, and those that touch script data try to record "after" next, an event that must not
// appear. A table gives each case a step before the scene loads and a step after its first frame,
// and one parameterized test runs them all. Two plain tests then check that a fault leaves the
// object's state and its other sequences alone.
void index_fault(Spy& s) {
  (void)s.items[3];
  s.record("after");
}
void number_fault(Spy& s) {
  (void)s.numbers[-1];
  s.record("after");
}
void reference_fault(Spy& s) {
  (void)s.target->name();
  s.record("after");
}
void child_fault(Spy& s) {
  (void)s.object().child(2);
  s.record("after");
}
// The scene gives A no label, so this follows a reference that was never set and faults before any
// text is assigned.
void label_fault(Spy& s) {
  s.label->text = "x";
  s.record("after");
}
// A fault of the code itself, not of what the scene gives it.
void code_fault(Spy&) { throw std::logic_error("the table lost its entry"); }

// The wait comes first, so the fault is raised when the engine resumes the sequence and not inside
// the code that started it. The spy pointer is kept across that wait, so the spy must outlive the
// sequence.
Sequence faulting_sequence(Spy* s, void (*fault)(Spy&) = label_fault) {
  co_await next_frame();
  s->record("sequence step");
  fault(*s);
}

// The cases hold plain function pointers, whose lambdas cannot capture, so they reach the engine
// through this free function and not through the fixture.
Engine& engine() { return Engine::current(); }
// The path must name an existing object that carries a Spy, since both lookups are dereferenced at
// once.
Spy& spy_at(const char* path) { return *engine().find(path)->get_component<Spy>(); }

struct ErrorCase {
  const char* name;
  void (*arrange)(Spy::Hooks& a);  // before the scene loads
  void (*act)();                   // after its first frame
  // Matched as a substring of both the log and the last fault, so a case may give just the start
  // of a message.
  const char* logged;
  Fault counted = Fault::data_error;
  std::size_t times = 1;  // faults counted over the case's three frames
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// SpyTest is already a fixture, so the parameter comes in through WithParamInterface. The TEST_F
// tests at the end share this class but have no parameter, so they must not call GetParam.
class HandlerErrorTest : public SpyTest, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    // The expected messages depend on these sizes: items holds 1 entry, so index 3 is past its
    // end; numbers holds 2, so -1 is outside; A has the single child Kid, so child 2 is missing.
    // The target is an object of its own so that a case can destroy it without touching A.
    add_scene("Main", R"({"objects": [
      {"name": "A", "components": [{"type": "BoxCollider"},
                                   {"type": "Spy", "items": ["B"], "numbers": [1, 2], "target": "Gone"}],
       "children": [{"name": "Kid"}]},
      {"name": "B", "components": [{"type": "Spy"}]},
      {"name": "Gone"},
      {"name": "Vol", "components": [{"type": "BoxCollider", "is_trigger": true}]},
      {"name": "Btn", "components": [{"type": "Button", "on_click": [{"target": "A", "script": "Spy", "method": "Reach"}]}]}
    ]})");
    add_scene("Other", R"({"objects": [{"name": "X"}]})");
  }
};

TEST_P(HandlerErrorTest, TheHandlerStopsTheFaultIsLoggedAndCountedAndTheGameGoesOn) {
  const ErrorCase& c = GetParam();
  // Hooks go in before the load because awake and on_enable run during it.
  c.arrange(hook("A"));
  load("Main");
  frames(1);
  c.act();
  frames(2);  // what the act queues for the end of a frame shows in the next
  // Draining the events here makes the later count of B's updates cover just the two frames that
  // follow.
  auto ev = take();
  EXPECT_TRUE(Log::contains(c.logged)) << "log:\n"
                                       << [] {
                                            std::string all;
                                            for (const auto& l : Log::lines()) all += l.text + "\n";
                                            return all;
                                          }();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "A:after"), 0) << "the handler went on past the fault";
  // The count for the expected kind and the total over all kinds must be the same number, which
  // rules out a second entry under another kind. An update that faults every frame gives 3: one
  // frame before the act and two after it.
  EXPECT_EQ(Log::fault_count(c.counted), c.times) << fault_name(c.counted);
  EXPECT_EQ(Log::fault_count(), c.times) << "each fault counted once, under its own kind";
  EXPECT_NE(Log::last_fault().find(c.logged), std::string::npos) << Log::last_fault();
  // Everything else keeps running.
  if (engine().find("B")) {
    // Skipped when the case has replaced the scene with Other, which has no B.
    frames(2);
    ev = take();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "B:update"), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlerErrorTest,
    ::testing::Values(
        ErrorCase{"awake", [](Spy::Hooks& a) { a.awake = index_fault; }, [] {},
                  "Spy.awake on 'A' stopped: index out of range: 3 in 'items' of length 1"},
        ErrorCase{"on_enable", [](Spy::Hooks& a) { a.on_enable = child_fault; }, [] {},
                  "Spy.on_enable on 'A' stopped: child index 2 out of range on 'A' with 1 children"},
        ErrorCase{"start", [](Spy::Hooks& a) { a.start = number_fault; }, [] {},
                  "Spy.start on 'A' stopped: index out of range: -1 in 'numbers' of length 2"},
        ErrorCase{
            "update_empty_reference", [](Spy::Hooks& a) { a.update = label_fault; }, [] {},
            "Spy.update on 'A' stopped: missing reference: 'label' is not set or its object was destroyed",
            Fault::data_error, 3},  // once a frame
        ErrorCase{"update_code_fault", [](Spy::Hooks& a) { a.update = code_fault; }, [] {},
                  "Spy.update on 'A' stopped: the table lost its entry", Fault::handler_error, 3},
        ErrorCase{
            "update_destroyed_reference",
            [](Spy::Hooks& a) {
              a.update = [](Spy& s) {
                // Gone is still there in frame 1. The act then asks for its destruction, which
                // takes effect at the end of frame 2, so that update finds it too. Only frame 3
                // follows the emptied reference, which gives the one fault this case expects.
                if (!engine().find("Gone")) reference_fault(s);
              };
            },
            [] { scenes::destroy(*engine().find("Gone")); },
            "Spy.update on 'A' stopped: missing reference: 'target' is not set or its object was destroyed"},
        ErrorCase{"on_disable", [](Spy::Hooks& a) { a.on_disable = index_fault; },
                  [] { engine().find("A")->set_active(false); },
                  "Spy.on_disable on 'A' stopped: index out of range"},
        ErrorCase{"on_destroy", [](Spy::Hooks& a) { a.on_destroy = child_fault; },
                  [] { scenes::destroy(*engine().find("A")); },
                  "Spy.on_destroy on 'A' stopped: child index 2"},
        ErrorCase{"on_destroy_at_unload", [](Spy::Hooks& a) { a.on_destroy = index_fault; },
                  [] { scenes::load("Other"); }, "Spy.on_destroy on 'A' stopped: index out of range: 3"},
        ErrorCase{"on_trigger_enter",
                  [](Spy::Hooks& a) { a.enter = [](Spy& s, BoxCollider&) { index_fault(s); }; },
                  [] {
                    // Calling the engine's entry point with both colliders spares the case any
                    // movement or overlap in the scene.
                    engine().trigger_enter(*engine().find("A")->get_component<BoxCollider>(),
                                           *engine().find("Vol")->get_component<BoxCollider>());
                  },
                  "Spy.on_trigger_enter on 'A' stopped: index out of range: 3"},
        ErrorCase{"delayed_call", [](Spy::Hooks&) {}, [] { spy_at("A").invoke("Reach", 0.0); },
                  "Spy.Reach on 'A' stopped: index out of range: 5 in 'items' of length 1"},
        ErrorCase{"bound_button", [](Spy::Hooks&) {},
                  [] { engine().find("Btn")->get_component<Button>()->press(); },
                  "Spy.Reach on 'A' stopped: index out of range: 5 in 'items' of length 1"},
        ErrorCase{"timed_sequence", [](Spy::Hooks&) {},
                  [] { spy_at("A").start_sequence(faulting_sequence(&spy_at("A"))); },
                  "Spy.timed sequence on 'A' stopped: missing reference: 'label'"},
        ErrorCase{"timed_sequence_code_fault", [](Spy::Hooks&) {},
                  [] { spy_at("A").start_sequence(faulting_sequence(&spy_at("A"), code_fault)); },
                  "Spy.timed sequence on 'A' stopped: the table lost its entry", Fault::sequence_error},
        ErrorCase{"sequence_on_inactive_object", [](Spy::Hooks&) {},
                  [] {
                    // The refusal is decided at the start call, while A is off. Switching A on
                    // again must not revive the sequence: its body would fault on the label and
                    // push the total past 1.
                    engine().find("A")->set_active(false);
                    spy_at("A").start_sequence(faulting_sequence(&spy_at("A")));
                    engine().find("A")->set_active(true);
                  },
                  "timed sequence of Spy not started: object 'A' is inactive", Fault::sequence_not_started},
        ErrorCase{"unknown_delayed_call", [](Spy::Hooks&) {}, [] { spy_at("A").invoke("Nowhere", 0.0); },
                  "delayed call of Spy.Nowhere not scheduled: no such method", Fault::unknown_delayed_call},
        ErrorCase{"service_callback", [](Spy::Hooks&) {},
                  [] { engine().post([] { throw std::runtime_error("the store went away"); }); },
                  "service callback failed: the store went away", Fault::service_callback},
        ErrorCase{"service_callback_data_fault", [](Spy::Hooks&) {},
                  [] { engine().post([] { throw_index_out_of_range("levels", 10, 10); }); },
                  "service callback failed: index out of range: 10 in 'levels' of length 10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandlerErrorTest, AFaultInOneEnableHandlerLeavesTheOthersAndTheObjectAsTheyShouldBe) {
  // The fault happens during the load, yet the script must stay enabled and still get its start
  // and update in the first frame.
  hook("A").on_enable = child_fault;
  load("Main");
  EXPECT_TRUE(find("A").active_in_hierarchy());
  EXPECT_TRUE(spy("A").enabled());
  frames(1);
  auto ev = take();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "A:start"), 1);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "B:start"), 1);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "A:update"), 1);
}

TEST_F(HandlerErrorTest, AFaultingSequenceEndsAloneAndTheScriptsOtherSequencesRunOn) {
  load("Main");
  Spy& a = spy("A");
  a.start_sequence(faulting_sequence(&a));
  std::vector<std::string> out;
  // The vector is passed as a parameter and not captured: parameters are copied into the
  // coroutine's frame, while the closure is a temporary that is gone before the first resumption.
  a.start_sequence([](std::vector<std::string>* o) -> Sequence {
    co_await next_frame();
    co_await next_frame();
    o->push_back("second step");
  }(&out));
  frames(2);
  EXPECT_THAT(out, ::testing::ElementsAre("second step"));
  // Zero means that the sequence that faulted was dropped as well as the one that finished.
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

}  // namespace
}  // namespace hl::test
