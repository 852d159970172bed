// Scene files that cannot be wired are refused whole, with one message naming the file, the
// object and the field, and nothing of them runs.
#include <gmock/gmock.h>

#include "hl/log.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One row of the fault table. The text in objects is pasted into the same "objects" list behind a
// well-formed "Fine", so a row may refer to "Fine" as an existing object with a Spy, and a loader
// that ran the file piecemeal would be caught by Fine's own events.
struct Refusal {
  const char* name;
  const char* objects;  // after a well-formed first object, "Fine"
  const char* object;   // named in the message
  const char* field;    // named in the message; empty when the fault is not in a field
  // A fragment the message must contain, not the whole of it, so wording around it may change.
  const char* what;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct, which are only pointers.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Starts every test with a good scene already running and both records, script events and log
// lines, empty. What a test then finds there comes from its own load attempts.
class SceneRefusalTest : public SpyTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    add_scene("Good", R"({"objects": [{"name": "Keep", "components": [{"type": "Spy"}]}]})");
    load("Good");
    // A script gets its start event in its first frame. Running that frame here and dropping its
    // events leaves a lone "Keep:update" for each later frame, which the check below matches
    // exactly.
    frames(1);
    take();
    Log::clear();
  }
  // The good scene is still the one that runs, untouched.
  void expect_good_scene_runs_on() {
    // The event record must be empty on entry, so callers that ran frames or loaded scenes take()
    // first. The exact match on one update also fails if Keep was rebuilt, since awake and start
    // would show up beside it.
    EXPECT_EQ(scenes::active_name(), "Good");
    // The one script is Keep's Spy; a script left behind by a refused scene would raise the count.
    EXPECT_EQ(engine_->scripts().size(), 1u);
    frames(1);
    EXPECT_THAT(take(), ::testing::ElementsAre("Keep:update"));
  }
};

// Runs once per row of the table. It checks the returned message, the log, the event record and
// the surviving scene in that order, because the last check runs a frame and adds events of its
// own.
TEST_P(SceneRefusalTest, IsRefusedWithOneMessageAndNothingOfItRuns) {
  const Refusal& r = GetParam();
  // The row's text becomes the second root. For duplicate_root_names the file reads [Fine,
  // {"name": "Fine"}], two roots with one name.
  add_scene("Bad", std::string(R"({"objects": [{"name": "Fine", "components": [{"type": "Spy"}]}, )") +
                       r.objects + "]}");
  std::string err = engine_->load_scene_now("Bad").error();
  // The closing quote is part of the match, so the message must end the path exactly there: 'A'
  // does not pass for 'A/Nope'.
  EXPECT_THAT(err, HasSubstr("Bad.json: object '" + std::string(r.object) + "'"));
  if (*r.field) {
    EXPECT_THAT(err, HasSubstr(", field '" + std::string(r.field) + "': "));
  }
  EXPECT_THAT(err, HasSubstr(r.what));
  // An assertion that stops the test, because the next two lines index the first entry.
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_EQ(Log::lines()[0].level, LogLevel::error);
  // The caller and the log get the same text, so a fault is reported once and not reworded on the
  // way.
  EXPECT_EQ(Log::lines()[0].text, err);
  EXPECT_THAT(take(), IsEmpty()) << "a handler of the refused scene ran";
  expect_good_scene_runs_on();
}

// Each row has one fault, and the expected object shows where blame is put. Equal siblings are
// charged to their parent's "children", equal roots to the "name" they share, and an object
// without a name to '<scene>', as it has no path to give. For a list the field is named without an
// index. The lambda at the end turns each row's name into the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, SceneRefusalTest,
    ::testing::Values(
        Refusal{"unknown_script", R"({"name": "A", "components": [{"type": "NoSuchScript"}]})", "A", "type",
                "unknown component or script type 'NoSuchScript'"},
        Refusal{"unknown_script_field", R"({"name": "A", "components": [{"type": "Spy", "colour": 1}]})", "A",
                "Spy.colour", "unknown field of Spy"},
        Refusal{"unknown_component_field",
                R"({"name": "A", "components": [{"type": "BoxCollider", "radius": 1}]})", "A",
                "BoxCollider.radius", "unknown field of BoxCollider"},
        Refusal{"unknown_object_field", R"({"name": "A", "colour": [1, 0, 0]})", "A", "colour",
                "unknown object field"},
        Refusal{"missing_object", R"({"name": "A", "components": [{"type": "Spy", "target": "Nowhere"}]})",
                "A", "Spy.target", "refers to 'Nowhere', which does not exist in this scene"},
        Refusal{"missing_object_in_a_list",
                R"({"name": "A", "components": [{"type": "Spy", "items": ["Fine", "A/Nope"]}]})", "A",
                "Spy.items", "refers to 'A/Nope'"},
        Refusal{"missing_component", R"({"name": "A", "components": [{"type": "Spy", "label": "Fine"}]})",
                "A", "Spy.label", "'Fine' has no Text"},
        Refusal{"text_for_a_number", R"({"name": "A", "components": [{"type": "Spy", "delay": "two"}]})", "A",
                "Spy.delay", "expected a number"},
        Refusal{"fraction_for_a_whole_number",
                R"({"name": "A", "components": [{"type": "Spy", "count": 1.5}]})", "A", "Spy.count",
                "expected a whole number"},
        Refusal{"number_for_a_flag", R"({"name": "A", "components": [{"type": "Spy", "flag": 1}]})", "A",
                "Spy.flag", "expected true or false"},
        Refusal{"number_for_a_list", R"({"name": "A", "components": [{"type": "Spy", "numbers": 3}]})", "A",
                "Spy.numbers", "expected a list"},
        Refusal{"text_in_a_number_list",
                R"({"name": "A", "components": [{"type": "Spy", "numbers": [1, "2"]}]})", "A", "Spy.numbers",
                "expected a whole number"},
        Refusal{"number_for_a_reference", R"({"name": "A", "components": [{"type": "Spy", "target": 5}]})",
                "A", "Spy.target", "expected a string"},
        Refusal{"text_for_enabled", R"({"name": "A", "components": [{"type": "Spy", "enabled": "yes"}]})",
                "A", "Spy.enabled", "expected true or false"},
        // A shape kind is one of three names, spelled as they are; no number stands for one.
        Refusal{"unknown_shape_kind", R"({"name": "A", "components": [{"type": "Shape", "kind": "cube"}]})",
                "A", "Shape.kind", R"(expected one of box, cylinder, plane, found "cube")"},
        Refusal{"shape_kind_in_capitals",
                R"({"name": "A", "components": [{"type": "Shape", "kind": "Plane"}]})", "A", "Shape.kind",
                R"(expected one of box, cylinder, plane, found "Plane")"},
        Refusal{"shape_kind_as_a_number", R"({"name": "A", "components": [{"type": "Shape", "kind": 1}]})",
                "A", "Shape.kind", "expected one of box, cylinder, plane, found 1"},
        Refusal{"empty_shape_kind", R"({"name": "A", "components": [{"type": "Shape", "kind": ""}]})", "A",
                "Shape.kind", R"(expected one of box, cylinder, plane, found "")"},
        Refusal{"short_position", R"({"name": "A", "position": [1, 2]})", "A", "position",
                "expected a list of 3 numbers"},
        Refusal{"deep_object",
                R"({"name": "Root", "children": [{"name": "Mid", "children": [
                     {"name": "Leaf", "components": [{"type": "Spy", "count": "x"}]}]}]})",
                "Root/Mid/Leaf", "Spy.count", "expected a whole number"},
        Refusal{"duplicate_sibling_names",
                R"({"name": "Root", "children": [{"name": "Twin"}, {"name": "Twin"}]})", "Root", "children",
                "two children are named 'Twin'"},
        Refusal{"duplicate_root_names", R"({"name": "Fine"})", "Fine", "name",
                "two root objects share this name"},
        Refusal{"unnamed_object", R"({"components": []})", "<scene>", "name", "non-empty string"},
        Refusal{"binding_to_an_unknown_handler",
                R"({"name": "A", "components": [{"type": "Button", "on_click": [
                     {"target": "Fine", "script": "Spy", "method": "Nope"}]}]})",
                "A", "Button.on_click", "Spy has no handler 'Nope'"},
        Refusal{"binding_to_a_missing_script",
                R"({"name": "A", "components": [{"type": "Button", "on_click": [
                     {"target": "A", "script": "Spy", "method": "Ping"}]}]})",
                "A", "Button.on_click", "'A' has no Spy"},
        Refusal{"binding_argument_of_the_wrong_kind",
                R"({"name": "A", "components": [{"type": "Button", "on_click": [
                     {"target": "Fine", "script": "Spy", "method": "Take", "arg": "two"}]}]})",
                "A", "Button.on_click", "argument does not fit the parameter of Spy.Take"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses the running good scene and its check for tests without a table. These are TEST_F tests,
// so they have no parameter and must not call GetParam().
class SceneFileTest : public SceneRefusalTest {};

TEST_F(SceneFileTest, EveryShapeKindLoadsByItsNameAndABoxIsTheDefault) {
  add_scene("Shapes", R"({"objects": [
      {"name": "B", "components": [{"type": "Shape", "kind": "box"}]},
      {"name": "C", "components": [{"type": "Shape", "kind": "cylinder"}]},
      {"name": "P", "components": [{"type": "Shape", "kind": "plane"}]},
      {"name": "D", "components": [{"type": "Shape"}]}]})");
  // An empty message means the load worked. The test stops here otherwise, because the helper
  // below follows the found object and its Shape without checking for null.
  ASSERT_EQ(engine_->load_scene_now("Shapes").error(), "");
  auto kind = [&](const char* path) { return engine_->find(path)->get_component<Shape>()->kind; };
  EXPECT_EQ(kind("B"), ShapeKind::box);
  EXPECT_EQ(kind("C"), ShapeKind::cylinder);
  EXPECT_EQ(kind("P"), ShapeKind::plane);
  EXPECT_EQ(kind("D"), ShapeKind::box);
}

TEST_F(SceneFileTest, ASyntaxErrorIsRefusedWithOneMessageNamingTheFile) {
  add_scene("Bad", R"({"objects": [{"name": "A", "components": [{"type": "Spy"}]},, ]})");
  std::string err = engine_->load_scene_now("Bad").error();
  EXPECT_THAT(err, HasSubstr("Bad.json: object '<scene>': syntax error"));
  EXPECT_THAT(err, HasSubstr("line 1"));
  EXPECT_EQ(Log::error_count(), 1u);
  expect_good_scene_runs_on();
}

// A number too large for any value is refused like a syntax error, not thrown (found by the fuzzer).
TEST_F(SceneFileTest, ANumberTooLargeToHoldIsRefusedWithOneMessage) {
  // A double ends near 1.8e308, so 1e999999 has no finite value to store.
  add_scene("Huge", R"({"objects": [{"name": "A", "position": [1e999999, 0, 0]}]})");
  std::string err = engine_->load_scene_now("Huge").error();
  EXPECT_THAT(err, HasSubstr("Huge.json: object '<scene>': syntax error"));
  EXPECT_EQ(Log::error_count(), 1u);
  expect_good_scene_runs_on();
}

TEST_F(SceneFileTest, AFileWithoutItsObjectListIsRefused) {
  // Three ways to miss the list: the top level is itself a list, the key is absent, or the key
  // holds an object where a list belongs.
  for (const char* json : {R"([])", R"({"things": []})", R"({"objects": {}})"}) {
    Log::clear();
    // The growing list size gives each round a new scene name, and scenes_.back() is then the
    // scene just added. Clearing the log first makes the count of one hold per round.
    add_scene("Bad" + std::to_string(scenes_.size()), json);
    std::string err = engine_->load_scene_now(scenes_.back()).error();
    EXPECT_THAT(err, HasSubstr(scenes_.back() + ".json: object '<scene>'")) << json;
    EXPECT_EQ(Log::error_count(), 1u) << json;
  }
  expect_good_scene_runs_on();
}

// Objects nest up to 64 levels; deeper, however deep, the file is refused in one short message
// naming the file, the object (the end of its path) and the field, instead of overflowing the stack.
TEST_F(SceneFileTest, ObjectsNestedTooDeepAreRefusedInOneShortMessage) {
  // Builds a chain of single children, where levels counts the objects. Two levels of "N" give N
  // holding N, the inner one with an empty children list.
  auto nested = [](int levels, const std::string& name) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += R"({"name": ")" + name + R"(", "children": [)";
      close += "]}";
    }
    return R"({"objects": [)" + open + close + "]}";
  };
  add_scene("Deep64", nested(64, "N"));
  ASSERT_EQ(engine_->load_scene_now("Deep64").error(), "");
  GameObject* leaf = engine_->find("N");
  // Starts on level 1 and steps down 63 times to reach level 64; a gap in the chain ends the walk
  // with null.
  for (int i = 1; leaf && i < 64; ++i) leaf = leaf->find_child("N");
  ASSERT_NE(leaf, nullptr);
  // 64 one-letter names and the 63 slashes between them make 127 characters.
  EXPECT_EQ(leaf->path().size(), 64u * 2 - 1);
  // Deep64 loaded and replaced the good scene, so that scene is put back and its first frame used
  // up, as in SetUp, before the final check.
  load("Good");
  frames(1);
  take();
  // 65 is the first depth over the limit; 10000 shows that the refusal does not depend on how far
  // the file goes beyond it.
  for (int levels : {65, 10000}) {
    SCOPED_TRACE(std::to_string(levels) + " levels");
    Log::clear();
    add_scene("Deep" + std::to_string(levels), nested(levels, "Nested"));
    std::string err = engine_->load_scene_now(scenes_.back()).error();
    EXPECT_THAT(err, HasSubstr(scenes_.back() + ".json: object '..."));
    EXPECT_THAT(err, HasSubstr("Nested/Nested', field 'children': objects nest more than 64 levels deep"));
    // The path has to be cut at its front to fit. Even 64 names "Nested" joined by slashes take 64
    // * 7 - 1 = 447 characters, more than the whole message may have.
    EXPECT_LT(err.size(), 400u);
    EXPECT_EQ(Log::error_count(), 1u);
  }
  expect_good_scene_runs_on();
}

TEST_F(SceneFileTest, ARefusedLoadAtTheEndOfAFrameOrInTheBackgroundLeavesTheSceneRunning) {
  add_scene("Bad", R"({"objects": [{"name": "A", "components": [{"type": "Spy", "target": "Nowhere"}]}]})");
  // This only files a request, so there is no result to inspect. The refusal happens in the next
  // frame and is read from the log and last_load_error().
  scenes::load("Bad");
  frames(1);
  EXPECT_EQ(Log::error_count(), 1u);
  EXPECT_THAT(engine_->last_load_error(), HasSubstr("Bad.json: object 'A', field 'Spy.target'"));
  take();
  expect_good_scene_runs_on();

  auto op = scenes::load_async("Bad");
  // Time enough for the background part to meet the fault. The operation then stays not done, so
  // code waiting on is_done() alone would wait on. The error count is two because the log still
  // holds the first refusal.
  frames(30);
  EXPECT_FALSE(op->is_done());
  EXPECT_EQ(Log::error_count(), 2u);
  take();
  expect_good_scene_runs_on();
}

TEST_F(SceneFileTest, ASceneNotInTheBuildListIsRefused) {
  // The name is turned down before any file is involved, so the message names the scene and has no
  // file, object or field part.
  std::string err = engine_->load_scene_now("Elsewhere").error();
  EXPECT_EQ(err, "scene 'Elsewhere' cannot be loaded: it is not in the build list");
  expect_good_scene_runs_on();
}

}  // namespace
}  // namespace hl::test
