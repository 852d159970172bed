// Scene files set enumeration fields by name or number, and arrays of plain records as lists of
// JSON objects; bad values are refused naming the element and the record field.
#include <string>

#include "hl/reflect.h"
#include "support/engine_fixture.h"

namespace {

// Loads one-object scenes to check how JSON values reach a script's enumeration field and its list
// of records. The registration below maps JSON names to members, and load_with splices a piece of
// JSON into the component and returns the load error, which is empty on success. Tests then read
// the loaded script or search the error text.
enum class Shade : int { Light = 0, Dark = 1 };
// The unnamed parameter serves only to select the overload for this enumeration. Accepting numbers
// is what lets a scene give a value such as 9 that has no name.
constexpr auto enum_names(Shade) {
  return hl::enum_table<Shade>({{"Light", Shade::Light}, {"Dark", Shade::Dark}}, /*accepts_numbers=*/true);
}

struct Slot {
  std::string id;
  Shade shade = Shade::Light;
  bool on = false;
  // A default other than 0 lets a test tell a kept default from a zeroed field.
  int count = 7;
};

class RecordHolder : public hl::Script {
 public:
  hl::List<Slot> slots;
  Shade mood = Shade::Light;
};

HAULAGE_REGISTER(RecordHolder, t) {
  t.field("mood", &RecordHolder::mood);
  // A record may use only the keys listed here; another one, such as "colour", makes the load
  // fail.
  t.records("slots", &RecordHolder::slots, [](hl::RecordBuilder<Slot>& r) {
    r.field("id", &Slot::id).field("on", &Slot::on).field("count", &Slot::count);
    r.field("shade", &Slot::shade);
  });
}

class RecordFieldsTest : public hl::test::EngineTest {
 protected:
  // Each call writes a scene of its own: the engine keeps the files it has read.
  std::string load_with(const std::string& fields) {
    std::string name = "R" + std::to_string(scenes_.size());
    // The text lands right after the "type" entry, so it must begin with a comma, or be empty.
    add_scene(name,
              R"({"objects": [{"name": "H", "components": [{"type": "RecordHolder")" + fields + "}]}]}");
    return engine_->load_scene_now(name).error();
  }
};

TEST_F(RecordFieldsTest, RecordsTakeTheFieldsTheyNameAndKeepDefaultsForTheRest) {
  ASSERT_EQ(
      load_with(R"(, "mood": "Dark", "slots": [{"id": "a", "shade": "Dark", "on": true}, {"count": 2}, {}])"),
      "");
  auto& h = script<RecordHolder>("H");
  EXPECT_EQ(h.mood, Shade::Dark);
  ASSERT_EQ(h.slots.size(), 3u);
  EXPECT_EQ(h.slots[0].id, "a");
  EXPECT_EQ(h.slots[0].shade, Shade::Dark);
  EXPECT_TRUE(h.slots[0].on);
  EXPECT_EQ(h.slots[0].count, 7);
  EXPECT_EQ(h.slots[1].count, 2);
  EXPECT_EQ(h.slots[1].shade, Shade::Light);
  EXPECT_FALSE(h.slots[2].on);
}

TEST_F(RecordFieldsTest, AnEnumerationNumberOutsideTheNamesIsKept) {
  ASSERT_EQ(load_with(R"(, "slots": [{"shade": 9}])"), "");
  // Compared as an int because 9 matches no enumerator; the fixed underlying type int makes
  // holding it valid.
  EXPECT_EQ(static_cast<int>(script<RecordHolder>("H").slots[0].shade), 9);
}

TEST_F(RecordFieldsTest, BadValuesAreRefusedNamingElementAndRecordField) {
  struct Case {
    const char* fields;
    const char* message;
  };
  const Case cases[] = {
      {R"(, "slots": [{}, {"colour": 1}])",
       "field 'RecordHolder.slots': element 1, unknown record field 'colour'"},
      {R"(, "slots": [{"on": 1}])",
       "field 'RecordHolder.slots': element 0, field 'on': expected true or false"},
      {R"(, "slots": [{"shade": "Grey"}])", "expected one of Light, Dark, found \"Grey\""},
      {R"(, "slots": [3])", "element 0, expected an object of record fields"},
      {R"(, "slots": {"id": "a"})", "expected a list of records"},
      {R"(, "mood": true)", "field 'RecordHolder.mood': expected a value name or its number"},
  };
  for (const auto& c : cases) {
    std::string err = load_with(c.fields);
    // Messages are matched in part, so a case can quote just the words that matter, while the
    // object's name is required in each refusal.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.fields << " gave: " << err;
    EXPECT_NE(err.find("object 'H'"), std::string::npos) << err;
  }
}

}  // namespace
