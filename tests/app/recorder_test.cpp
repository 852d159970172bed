// A session recorded with --record is an ordinary scenario that plays the session again, headless,
// exactly: the game is run as its own process, as a player or CI runs it.
#include "recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/run_game.h"

namespace {

namespace fs = std::filesystem;

using hl::test::run_headless;

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Recording : public ::testing::Test {
 protected:
  Recording() : dir_(fs::temp_directory_path() / ("haulage-record-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Recording() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

// Every kind of input the player gives, the physics driving the truck and the autopilot too, on a
// store an earlier run left behind, at another tick rate than the default.
TEST_F(Recording, AHeadlessSessionWithDrivingReplaysExactly) {
  const fs::path store = dir_ / "progress.db";
  const std::string assets = (fs::path(HAULAGE_TEST_DATA_DIR) / "drive").string();
  auto seeded = run_headless(
      "--script " + write("seed.scenario", "prefs int Coins 250\nprefs float Volume 0.3\n").string() +
      " --prefs " + store.string());
  ASSERT_EQ(seeded.code, 0) << seeded.out;
  const fs::path session = write("session.scenario", "assets " + assets + R"(
physics on
scene DriveTest
screen 1024 768
key Up down
run 1.5
touch 0.9 0.75 down
touch 0.3 0.7 down 1
touch 0.33 0.72 down 1
tilt 0.2
hover 0.8 0.4
run 0.5
touch 0.33 0.72 up 1
touch 0.9 0.75 up
tilt none
key Up up
key A down
pause
frames 20
resume
network offline
run 0.75
key A up
drive Goal 60
screen 1024 768 2.5 30 0 30 12
key W down
key Right down
run 0.7
)");
  const fs::path recording = dir_ / "recording.scenario";
  auto recorded = run_headless("--script " + session.string() + " --prefs " + store.string() +
                               " --fps 50 --record " + recording.string());
  ASSERT_EQ(recorded.code, 0) << recorded.out;
  const std::string text = text_of(recording);
  // It starts where the session started, and ends with where it ended.
  for (const char* line : {"\nfps 50\n", "\nprefs int Coins 250\n", "\nprefs float Volume 0.3\n",
                           "\nscreen 1024 768\n", "\ntouch 0.33 0.72 down 1\n", "\ntilt 0.2\n",
                           "\nhover 0.8 0.4\n", "\ndrive Goal 60\n", "\nscreen 1024 768 2.5 30 0 30 12\n",
                           "\nexpect scene DriveTest\n", "\nexpect position Vehicles/Truck "})
    EXPECT_NE(text.find(line), std::string::npos) << "no \"" << line << "\" in\n" << text;

  auto replayed = run_headless("--script " + recording.string());
  EXPECT_EQ(replayed.code, 0) << replayed.out << "\n" << text;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(replayed.out, counts, std::regex(R"((\d+) passed, 0 failed)")))
      << replayed.out;
  EXPECT_EQ(std::stoi(counts[1]), 5);  // the drive, the scene, the two stored keys, the truck's position

  // Its expectations tell another session from this one: without the steering before the drive,
  // the truck ends up elsewhere.
  const std::string without = std::regex_replace(text, std::regex("\nkey Left down\n"), "\n");
  ASSERT_NE(without, text);
  auto other = run_headless("--script " + write("other.scenario", without).string());
  EXPECT_EQ(other.code, 1) << other.out;
  EXPECT_NE(other.out.find("expected Vehicles/Truck at"), std::string::npos) << other.out;
}

// Numbers read back through the scenario's own reading (a double, narrowed for a float) as the
// very value that was written.
TEST(ExactNumber, ReadsBackAsTheSameValue) {
  const float floats[] = {0.3f,    1.0f / 3.0f, 0.1f + 0.2f, 1e-38f, 1e-45f,
                          FLT_MAX, -0.0f,       16777215.0f, 2.5e-8f};
  for (float v : floats) {
    std::string text = hl::exact_number(v);
    float back = static_cast<float>(std::stod(text));
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v << " written as " << text;
  }
  for (double v : {0.3, 1.0 / 3.0, 0.25, 30.0, 1e300}) EXPECT_EQ(std::stod(hl::exact_number(v)), v);
  EXPECT_EQ(hl::exact_number(0.3f), "0.3");  // and as short as it can be
}

TEST(ScenarioWord, QuotesWhatAPlainWordCannotSay) {
  EXPECT_EQ(hl::scenario_word("Vehicles/Truck"), "Vehicles/Truck");
  EXPECT_EQ(hl::scenario_word("Own 1000"), "\"Own 1000\"");
  EXPECT_EQ(hl::scenario_word(""), "\"\"");
  EXPECT_EQ(hl::scenario_word("#3"), "\"#3\"");
}

}  // namespace
