// The sandbox commands of the scenario runner: malformed lines stop the run naming their line,
// and settings given before the game starts reach the sandboxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scenario.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
};

// Runs a scenario through the real runner from a temporary file. The process id keeps test
// processes running side by side apart, and the counter separates calls within one process.
Outcome play(const std::string& text) {
  static int n = 0;
  fs::path file = fs::temp_directory_path() /
                  ("haulage-ads-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".scenario");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // runner opens the file.
  std::ofstream(file) << text;
  hl::RunOptions options;
  options.script = file;
  options.assets_dir = fs::path(HAULAGE_TEST_DATA_DIR) / "assets";
  // The runner's messages are checked through standard output, so capture must start before it
  // runs.
  testing::internal::CaptureStdout();
  int code = hl::ScenarioRunner(options).run();
  std::string out = testing::internal::GetCapturedStdout();
  fs::remove(file);
  return {code, out};
}

TEST(AdsCommands, MalformedLinesStopWithTheirLineNumber) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"ads fill maybe", "'maybe' is not on or off"},
      {"ads fill on poster", "unknown ad format 'poster'"},
      {"ads latency -1", "not a number of seconds"},
      {"ads latency nan", "'nan' is not a number"},
      {"consent answer-after nan", "'nan' is not a number"},
      {"ads close-after", "usage: ads close-after SECONDS"},
      {"ads volume 3", "unknown ads setting 'volume'"},
      {"ads error fatal", "ads error takes none, internal or invalid"},
      {"consent region moon", "consent region takes regulated or other"},
      {"consent answer maybe", "consent answer takes accept or decline"},
      {"expect banner one visible", "'one' is not a whole number"},
      {"expect banner 0 shown", "expect banner takes visible or hidden"},
      {"expect ad banner on-screen", "expect ad takes a full-screen format"},
      {"expect ad interstitial up", "on-screen or off-screen"},
      {"close-ad now", "unknown ad format 'now'"},
  };
  for (const auto& c : cases) {
    auto r = play(std::string("# first line\nscene ViewTest\n") + c.line + "\n");
    // A malformed script ends with 2, unlike the 1 of a run whose expectations fail.
    EXPECT_EQ(r.code, 2) << c.line;
    EXPECT_NE(r.out.find(":3: error: "), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.line << "\n" << r.out;
  }
}

TEST(AdsCommands, ExpectationsWithoutAnAdManagerSeeNothingOnScreen) {
  auto r = play(
      "ads fill off\nconsent region other\nscene ViewTest\nexpect banner 0 hidden\n"
      "expect ad interstitial off-screen\nexpect banner 0 visible\nclose-ad\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(":6: expected banner 0 visible, actual hidden"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(":7: expected a full-screen ad on screen to close, actual none"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 passed, 2 failed"), std::string::npos) << r.out;
}

}  // namespace
