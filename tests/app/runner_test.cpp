#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scenario.h"
#include "support/file_size_limit.h"
#include "support/run_game.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
};

Outcome play(const std::string& text, std::optional<fs::path> prefs = std::nullopt,
             hl::StoreHost* host = nullptr) {
  static int n = 0;
  fs::path file = fs::temp_directory_path() /
                  ("haulage-runner-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".scenario");
  std::ofstream(file) << text;
  hl::RunOptions options;
  options.script = file;
  options.assets_dir = fs::path(HAULAGE_TEST_DATA_DIR) / "assets";
  options.prefs = std::move(prefs);
  options.store_host = host;
  testing::internal::CaptureStdout();
  int code = hl::ScenarioRunner(options).run();
  std::string out = testing::internal::GetCapturedStdout();
  fs::remove(file);
  return {code, out};
}

TEST(ScenarioLine, SplitsWordsAndQuotedStrings) {
  EXPECT_EQ(hl::split_scenario_line(R"(expect text Canvas/Cash "Own 1000" )"),
            (std::vector<std::string>{"expect", "text", "Canvas/Cash", "Own 1000"}));
  EXPECT_EQ(hl::split_scenario_line(R"(expect text A "")"),
            (std::vector<std::string>{"expect", "text", "A", ""}));
  EXPECT_TRUE(hl::split_scenario_line("   # a comment").empty());
  EXPECT_TRUE(hl::split_scenario_line("").empty());
  EXPECT_THROW(hl::split_scenario_line(R"(expect log "open)"), hl::ScenarioError);
}

// Each malformed line stops the run with exit 2 and one message naming its line.
TEST(ScenarioRunner, MalformedLinesStopWithTheirLineNumber) {
  struct Case {
    std::string line;
    const char* message;
    bool before_scene = false;  // the line must come before the first scene
  } cases[] = {
      {"jump 3", "unknown command 'jump'"},
      {"run soon", "'soon' is not a number"},
      {"frames 1.5", "not a whole number"},
      {"expect active Nowhere/Thing true", "unknown REF"},
      {"expect sky blue", "unknown expectation 'sky'"},
      {"expect log \"unterminated", "unterminated quoted string"},
      {"scene Nowhere", "scene failed to load"},
      {"pointer sideways", "pointer takes down, held or up"},
      {"set Nobody.field 1", "unknown type 'Nobody'"},
      {"expect enabled Hints true", "REF:COMPONENT"},
      {"set camerascript.f_lastX \xFE\xFF", "cannot set f_lastX: expected a number"},  // not UTF-8 (fuzzer)
      {"screen 1280 720 0", "from 0.25 to 16 pixels per dp"},
      {"screen 1280 720 2 10 0", "usage: screen W H [PIXELS_PER_DP [LEFT TOP RIGHT BOTTOM]]"},
      {"screen 1280 720 2 10 0 -1 0", "safe-area insets from 0 to 1000 dp"},
      // Numbers are decimal, finite and in range, whole where whole.
      {"run nan", "'nan' is not a number"},
      {"run 0x10", "'0x10' is not a number"},
      {"run 1e300", "'1e300' is out of range"},
      {"timescale inf", "'inf' is not a number"},
      {"prefs int TotalCash 4294967296", "'4294967296' is out of range: from -2147483648 to 2147483647",
       true},
      {"prefs float Volume 1e39", "'1e39' is out of range", true},
      {"monkey 1 nan", "'nan' is not a number"},
      {"monkey -1 1", "'-1' is out of range"},
      {"frames 99999999999999999999", "is out of range"},
      // What the line quoted comes back with its control bytes escaped, NUL included.
      {std::string("ju\0mp\x1b[2J", 9), "unknown command 'ju\\x00mp\\x1b[2J'"},
      // A value nested 60 000 lists deep is refused in one short line, without copying it.
      {"set LevelSelection.LevelNo " + std::string(60000, '[') + std::string(60000, ']'),
       "cannot set LevelNo"},
  };
  for (const auto& c : cases) {
    auto r = play(c.before_scene ? "# first line\n# no scene yet\n" + c.line + "\n"
                                 : "# first line\nscene ViewTest\n" + c.line + "\nexpect scene ViewTest\n");
    const std::string shown = c.line.substr(0, 80);
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_NE(r.out.find(":3: error: "), std::string::npos) << shown << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << shown << "\n" << r.out;
    EXPECT_LT(r.out.size(), 1000u) << shown;
  }
}

// A malformed option, or a window's screen option given to a headless run, which takes its
// screen from the scenario, is refused with one message and exit 2.
TEST(CommandLine, MalformedOptionsAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--size 800", "--size takes WIDTHxHEIGHT"},
      {"--size 20x20", "--size takes WIDTHxHEIGHT"},
      {"--density 0", "--density takes the pixels per dp"},
      {"--density 3dp", "--density takes the pixels per dp"},
      {"--safe-area 47,0,47", "--safe-area takes LEFT,TOP,RIGHT,BOTTOM"},
      {"--safe-area 47,0,47,21,5", "--safe-area takes LEFT,TOP,RIGHT,BOTTOM"},
      {"--safe-area 47,0,47,nan", "--safe-area takes LEFT,TOP,RIGHT,BOTTOM"},
      {"--size 99999999999x720", "--size takes WIDTHxHEIGHT"},
      {"--fps 60abc", "--fps takes a whole number from 1 to 1000"},
      {"--fps 1e2", "--fps takes a whole number from 1 to 1000"},
      {"--size 2532x1170 --density 3", "a headless run's is the scenario's: screen W H"},
  };
  for (const auto& c : cases) {
    auto r =
        hl::test::run_headless(std::string(c.args) + " --script " + HAULAGE_ASSETS_DIR + "/demo.scenario");
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
}

// Settings, scenes of the build list and scenarios that are folders, missing or cannot be read are
// refused at launch, before anything plays, with one message naming the file and why (exit 2).
TEST(CommandLine, FilesThatCannotBeReadAreRefusedAtLaunch) {
  const fs::path dir = fs::temp_directory_path() / ("haulage-unreadable-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::function<void(const fs::path& assets)> spoil;
    const char* script;  // relative to the assets, or the scenario in them
    const char* message;
  } cases[] = {
      {"settings that are a folder",
       [](const fs::path& a) {
         fs::remove(a / "settings.json");
         fs::create_directory(a / "settings.json");
       },
       "boot.scenario", "settings.json: cannot be read: it is a folder"},
      {"a scene of the build list missing", [](const fs::path& a) { fs::remove(a / "scenes" / "B.json"); },
       "boot.scenario", "the build list's scene 'B': "},
      {"a scene of the build list that is a folder",
       [](const fs::path& a) {
         fs::remove(a / "scenes" / "B.json");
         fs::create_directory(a / "scenes" / "B.json");
       },
       "boot.scenario", "scenes/B.json: cannot be read: it is a folder"},
      {"a scene that cannot be opened",
       [](const fs::path& a) {
         fs::remove(a / "scenes" / "B.json");
         fs::create_symlink("B.json", a / "scenes" / "B.json");  // a link to itself
       },
       "boot.scenario", "scenes/B.json: cannot be read: "},
      {"a scenario that is a folder", [](const fs::path& a) { fs::create_directory(a / "folder.scenario"); },
       "folder.scenario", "folder.scenario: cannot be read: it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"scenes": ["A", "B"]})";
    for (const char* scene : {"A", "B"})
      std::ofstream(dir / "scenes" / (std::string(scene) + ".json")) << R"({"objects": []})";
    std::ofstream(dir / "boot.scenario") << "boot\nrun 1\n";
    c.spoil(dir);
    auto r = hl::test::run_headless("--assets " + dir.string() + " --script " + (dir / c.script).string());
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("terminate"), std::string::npos) << r.out;
  }
  fs::remove_all(dir);
}

TEST(ScenarioRunner, FailedExpectationsCountAndExitOne) {
  auto r = play("scene ViewTest\nexpect scene ViewTest\nexpect scene Other\nexpect timescale 1\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(":3: expected scene Other, actual ViewTest"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 passed, 1 failed"), std::string::npos) << r.out;
}

TEST(ScenarioRunner, PrefsComeBeforeTheFirstScene) {
  auto r =
      play("prefs int TotalCash 5\nscene ViewTest\nexpect pref int TotalCash 5\nprefs int TotalCash 6\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find(":4: error: prefs must come before the first scene"), std::string::npos) << r.out;
}

TEST(ScenarioRunner, ACorruptStoreFileIsRefusedAndLeftAsItWas) {
  fs::path file =
      fs::temp_directory_path() / ("haulage-runner-corrupt-" + std::to_string(::getpid()) + ".db");
  const std::string junk = "this is not a progress store, and never was";
  std::ofstream(file) << junk;
  auto r = play("scene ViewTest\n", file);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find(file.string()), std::string::npos) << r.out;
  std::ifstream in(file);
  std::string now((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(now, junk);
  fs::remove(file);
}

TEST(ScenarioRunner, DurableStoreKeepsValuesAcrossRuns) {
  fs::path file = fs::temp_directory_path() / ("haulage-runner-store-" + std::to_string(::getpid()) + ".db");
  fs::remove(file);
  EXPECT_EQ(play("prefs int TotalCash 1200\nscene ViewTest\n", file).code, 0);
  auto r = play("scene ViewTest\nexpect pref int TotalCash 1200\nexpect pref absent Once\n", file);
  EXPECT_EQ(r.code, 0) << r.out;
  fs::remove(file);
}

// Progress the disk refuses: the run says so on stderr once per cause, however many writes fail,
// and ends with exit code 3; the file keeps its last commit.
TEST(ScenarioRunner, ProgressTheDiskRefusesIsReportedOnceAndFailsTheRun) {
  fs::path file = fs::temp_directory_path() / ("haulage-runner-full-" + std::to_string(::getpid()) + ".db");
  fs::remove(file);
  ASSERT_EQ(play("prefs int TotalCash 100\nscene ViewTest\n", file).code, 0);
  testing::internal::CaptureStderr();
  Outcome r;
  {
    const hl::test::FileSizeLimit full(1024);  // room for the captured output, none for a journal
    r = play("prefs int TotalCash 200\nprefs float music 0.5\nprefs int TotalCash 300\nscene ViewTest\n",
             file);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.code, 3) << r.out << err;
  EXPECT_NE(r.out.find("0 passed, 0 failed"), std::string::npos) << r.out;
  std::size_t lines = 0;
  for (std::size_t at = err.find(file.string()); at != std::string::npos;
       at = err.find(file.string(), at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << err;
  EXPECT_NE(err.find("could not save progress"), std::string::npos) << err;
  EXPECT_EQ(play("scene ViewTest\nexpect pref int TotalCash 100\nexpect pref absent music\n", file).code, 0);
}

// Counts its flushes; the store lives wherever the run says.
struct CountingHost final : hl::StoreHost {
  [[nodiscard]] fs::path default_path() const override { return "progress.db"; }
  void flush() override { ++flushes; }
  int flushes = 0;
};

// The app going to the background flushes the store's host, whatever else writes (a browser may
// end a page in the background without a word); coming back does not.
TEST(ScenarioRunner, GoingToTheBackgroundFlushesTheStoreHost) {
  CountingHost host;
  auto r = play("scene ViewTest\npause\nframes 3\nresume\nframes 3\npause\nframes 1\n", std::nullopt, &host);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(host.flushes, 2);
}

// A run played a piece at a time, as a window plays it in its own frames, is the same run as one
// played whole: a drive, random play and plain frames stop and go on where they were, every check
// and the state at the end come out the same.
TEST(ScenarioRunner, PlayedAPieceAtATimeItIsTheSameRun) {
  const fs::path file =
      fs::temp_directory_path() / ("haulage-runner-pieces-" + std::to_string(::getpid()) + ".scenario");
  std::ofstream(file)
      << "assets " << (fs::path(HAULAGE_TEST_DATA_DIR) / "drive").string() << "\n"
      << "physics on\nscene DriveTest\nrun 0.5\nkey Up down\nframes 7\nkey Up up\n"
         "drive Goal 60\nexpect inside Vehicles/Truck Goal true\nmonkey 5 0.05\nframes 3\nhash\n";
  hl::RunOptions options;
  options.script = file;
  struct Played {
    int code;
    std::string out;
    long long frames;
    long long most_in_a_piece;
  };
  auto played = [&](long long piece) {
    hl::ScenarioRunner runner(options);
    Played p{};
    testing::internal::CaptureStdout();
    if (piece == 0) {
      p.code = runner.run();
    } else if (runner.begin()) {
      for (bool more = true; more;) {
        long long before = runner.started() ? runner.engine().frame_count() : 0;
        more = runner.play(piece);
        p.most_in_a_piece = std::max(p.most_in_a_piece, runner.engine().frame_count() - before);
      }
    }
    if (piece != 0) p.code = runner.finish();
    p.out = testing::internal::GetCapturedStdout();
    p.frames = runner.engine().frame_count();
    return p;
  };
  const Played whole = played(0);
  ASSERT_EQ(whole.code, 0) << whole.out;
  ASSERT_NE(whole.out.find("state hash: "), std::string::npos) << whole.out;
  for (long long piece : {1, 5, 64}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " frames");
    const Played pieces = played(piece);
    EXPECT_EQ(pieces.code, whole.code);
    EXPECT_EQ(pieces.out, whole.out);
    EXPECT_EQ(pieces.frames, whole.frames);
    EXPECT_EQ(pieces.most_in_a_piece, piece);
  }
  fs::remove(file);
}

}  // namespace
