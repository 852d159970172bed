// Random play fails on any fault the engine counts, whatever the fault's message says, and
// names its kind, the message and the seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "hl/log.h"
#include "scenario.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

namespace fs = std::filesystem;

struct Played {
  int code;
  std::string out;
};

// Random play on a scene of one spy (with a child spy) whose update hook runs `fault` on its
// 200th frame.
Played play_with(void (*fault)(Spy&)) {
  const fs::path dir = fs::temp_directory_path() / ("haulage-monkey-" + std::to_string(::getpid()));
  fs::create_directories(dir / "assets" / "scenes");
  std::ofstream(dir / "assets" / "settings.json")
      << R"({"package_id": "com.haulage.test", "scenes": ["Play"]})";
  std::ofstream(dir / "assets" / "scenes" / "Play.json") << R"({"objects": [
    {"name": "Faulty", "components": [{"type": "Spy"}], "children": [{"name": "Kid", "components": [{"type": "Spy"}]}]}
  ]})";
  std::ofstream(dir / "play.scenario") << "scene Play\nmonkey 3 0.2\n";
  Spy::reset();
  static void (*armed)(Spy&);
  armed = fault;
  Spy::hooks["Faulty"].update = [](Spy& s) {
    if (++s.count == 200 && armed) armed(s);
  };
  RunOptions options;
  options.script = dir / "play.scenario";
  options.assets_dir = dir / "assets";
  Played played;
  {
    ScenarioRunner runner(options);
    testing::internal::CaptureStdout();
    played.code = runner.run();
    played.out = testing::internal::GetCapturedStdout();
    Spy::hooks.clear();
  }
  fs::remove_all(dir);
  return played;
}

TEST(Monkey, PlayFailsOnEveryKindOfEngineFault) {
  struct Case {
    const char* name;
    void (*fault)(Spy&);
    const char* reported;  // the failure names the fault's kind and its message
  } cases[] = {
      {"a handler that throws", [](Spy& s) { (void)s.items[3]; },
       "handler error: Spy.update on 'Faulty' stopped: index out of range: 3"},
      {"a sequence on an inactive object",
       [](Spy& s) {
         GameObject& kid = s.object().child(0);
         kid.set_active(false);
         kid.get_component<Spy>()->start_sequence([]() -> Sequence { co_await next_frame(); }());
       },
       "timed sequence on an inactive object: timed sequence of Spy not started: object 'Faulty/Kid'"},
      // Its message holds neither of the phrases a search of the log would have looked for.
      {"a service callback that throws",
       [](Spy&) { Engine::current().post([] { throw std::runtime_error("the network went away"); }); },
       "service callback error: service callback failed: the network went away"},
  };
  for (const auto& c : cases) {
    Played p = play_with(c.fault);
    EXPECT_EQ(p.code, 1) << c.name << "\n" << p.out;
    EXPECT_NE(p.out.find(c.reported), std::string::npos) << c.name << "\n" << p.out;
    EXPECT_NE(p.out.find("(seed 3, step "), std::string::npos) << c.name << "\n" << p.out;
  }
  // Without the fault the same play holds.
  Played clean = play_with(nullptr);
  EXPECT_EQ(clean.code, 0) << clean.out;
  EXPECT_NE(clean.out.find("1 passed, 0 failed"), std::string::npos) << clean.out;
}

}  // namespace
}  // namespace hl::test
