// Values quoted in messages: compact JSON as written, cut to a bounded length whatever the
// value's size or depth, so that a refusal of any file is one short line and never overflows the
// stack while it is written.
#include "hl/field_value.h"

#include <gtest/gtest.h>

#include <string>

#include "support/engine_fixture.h"

namespace hl::test {
namespace {

using nlohmann::json;

std::string nested(int depth, const std::string& open, const std::string& close,
                   const std::string& inner = "") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(ShownValue, IsCompactJsonCutToABoundedLength) {
  const std::string cut(kShownLength, 'x');
  struct Case {
    const char* name;
    json value;
    std::string shown;
  } cases[] = {
      {"a name", "cube", "\"cube\""},
      {"a number", 1.5, "1.5"},
      {"a list", json::parse("[1, 2, [3, null]]"), "[1,2,[3,null]]"},
      {"an object", json::parse(R"({"b": [true], "a": "\u00e9"})"), "{\"a\":\"\u00e9\",\"b\":[true]}"},
      {"text that is not UTF-8", std::string("a\xff"), "\"a\xef\xbf\xbd\""},
      // Exactly the bound is shown whole; one character more is cut.
      {"a value of the bound's length", std::string(kShownLength - 2, 'x'), '"' + cut.substr(2) + '"'},
      {"a value one longer", std::string(kShownLength - 1, 'x'), '"' + cut.substr(1) + "..."},
      {"long text", std::string(300000, 'x'), '"' + cut.substr(1) + "..."},
      {"60 000 lists deep", json::parse(nested(60000, "[", "]")), nested(kShownLength, "[", "") + "..."},
      {"30 000 objects deep", json::parse(nested(30000, "{\"k\":", "}", "1")),
       [] {
         std::string s;
         while (s.size() < kShownLength) s += "{\"k\":";
         return s.substr(0, kShownLength) + "...";
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.value), c.shown) << c.name;
  }
}

TEST(ShownValue, ALongListIsCutAfterItsFirstItems) {
  json list = json::array();
  for (int i = 0; i < 100000; ++i) list.push_back(i);
  const std::string s = shown(list);
  EXPECT_EQ(s.size(), kShownLength + 3);
  EXPECT_EQ(s.rfind("[0,1,2,3,", 0), 0u) << s;
  EXPECT_EQ(s.substr(s.size() - 3), "...");
}

class DeepValueTest : public EngineTest {};

// A scene whose value is nested 60 000 lists deep is refused with one short message naming the
// file, the object and the field.
TEST_F(DeepValueTest, ASceneValueNestedDeepIsRefusedInOneShortLine) {
  add_scene("Deep", R"({"objects": [{"name": "a", "components": [{"type": "BoxCollider", "size": )" +
                        nested(60000, "[", "]") + "}]}]}");
  const std::string err = engine_->load_scene_now("Deep").error();
  EXPECT_NE(err.find("Deep.json"), std::string::npos) << err.substr(0, 400);
  EXPECT_NE(err.find("expected a list of 3 numbers, found [[[["), std::string::npos) << err.substr(0, 400);
  EXPECT_LT(err.size(), 400u) << err.substr(0, 400);
}

}  // namespace
}  // namespace hl::test
