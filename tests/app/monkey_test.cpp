// Random play fails on any fault the engine counts, whatever the fault's message says, and
// names its kind, the message and the seed; a data error (what the scene data or a stored value
// leaves out of range) fails it too unless the play is told to allow them, and is then counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "coin_ledger.h"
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

// Random play (`monkey 3 0.2` and `extra` words) on a scene of one spy (with a child spy) whose
// update hook runs `fault` on its 200th frame.
Played play_with(void (*fault)(Spy&), const char* extra = "") {
  const fs::path dir = fs::temp_directory_path() / ("haulage-monkey-" + std::to_string(::getpid()));
  fs::create_directories(dir / "assets" / "scenes");
  std::ofstream(dir / "assets" / "settings.json")
      << R"({"package_id": "com.haulage.test", "scenes": ["Play"]})";
  std::ofstream(dir / "assets" / "scenes" / "Play.json") << R"({"objects": [
    {"name": "Faulty", "components": [{"type": "Spy"}], "children": [{"name": "Kid", "components": [{"type": "Spy"}]}]}
  ]})";
  std::ofstream(dir / "play.scenario") << "scene Play\nmonkey 3 0.2" << extra << "\n";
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

void data_fault(Spy& s) { (void)s.items[3]; }
void code_fault(Spy&) { throw std::logic_error("the table lost its entry"); }

TEST(Monkey, PlayFailsOnEveryKindOfEngineFault) {
  struct Case {
    const char* name;
    void (*fault)(Spy&);
    const char* reported;  // the failure names the fault's kind and its message
  } cases[] = {
      {"a handler that throws", code_fault,
       "handler error: Spy.update on 'Faulty' stopped: the table lost its entry"},
      {"a data error", data_fault, "data error: Spy.update on 'Faulty' stopped: index out of range: 3"},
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
  EXPECT_EQ(clean.out.find("data errors"), std::string::npos) << clean.out;
}

TEST(Monkey, AllowedDataErrorsAreCountedAndReportedButNoOtherFault) {
  Played allowed = play_with(data_fault, " allow-data-errors");
  EXPECT_EQ(allowed.code, 0) << allowed.out;
  EXPECT_NE(allowed.out.find("monkey: 1 data errors allowed, the first: Spy.update on 'Faulty' stopped: "
                             "index out of range: 3 in 'items' of length 0"),
            std::string::npos)
      << allowed.out;
  Played code = play_with(code_fault, " allow-data-errors");
  EXPECT_EQ(code.code, 1) << code.out;
  EXPECT_NE(code.out.find("handler error: Spy.update on 'Faulty' stopped"), std::string::npos) << code.out;
  Played wrong = play_with(nullptr, " allow-every-error");
  EXPECT_EQ(wrong.code, 2) << wrong.out;
}

// The game's own writes, as the ledger reads them: a mode-2 finish entered four times in one
// frame pays four completions in one frame 33 s later, each its own write followed by its flag.
TEST(Monkey, TheLedgerExplainsFourCompletionsOfOneFrameInTheShippedGame) {
  const fs::path file =
      fs::temp_directory_path() / ("haulage-ledger-" + std::to_string(::getpid()) + ".scenario");
  std::ofstream(file)
      << "set LevelSelection1.LevelNo 0\nscene Gameplay\nrun 69\n"
      << "enter Truck Levels/L0/Finish\nexit Truck Levels/L0/Finish\n"
      << "enter Truck Levels/L0/Finish\nexit Truck Levels/L0/Finish\n"
      << "enter Truck Levels/L0/Finish\nexit Truck Levels/L0/Finish\n"
      << "enter Truck Levels/L0/Finish\n"
      << "frames 1979\nexpect pref absent TotalCash\nframes 1\nexpect pref int TotalCash 2000\n";
  RunOptions options;
  options.script = file;
  options.assets_dir = HAULAGE_ASSETS_DIR;
  ScenarioRunner runner(options);
  CoinLedger ledger(0, {[](long long) { return std::vector<long long>{}; }, [] { return false; }});
  runner.watch_store(
      [&](std::string_view key, const ProgressStore::Value& value) { ledger.written(key, value); });
  testing::internal::CaptureStdout();
  const int code = runner.run();
  const std::string out = testing::internal::GetCapturedStdout();
  fs::remove(file);
  EXPECT_EQ(code, 0) << out;
  ledger.settle();
  EXPECT_EQ(ledger.failure(), "");
  EXPECT_EQ(ledger.counts().mode2_completions, 4);
  EXPECT_EQ(ledger.balance(), 2000);
}

}  // namespace
}  // namespace hl::test
