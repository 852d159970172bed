// Progress survives kill -9 at random points of play: the game runs as a child process on a
// store file, reporting each write once it has returned; the test kills it, restarts it on the
// same file, and checks that every reported value is there, none torn or invented.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "hl/desktop.h"
#include "hl/progress_store.h"
#include "hl/random.h"

namespace {

namespace fs = std::filesystem;

struct Value {
  bool is_float = false;
  double number = 0;
  bool operator==(const Value& o) const { return is_float == o.is_float && number == o.number; }
};

// The last reported value of each key.
std::map<std::string, Value> read_report(const fs::path& file) {
  std::map<std::string, Value> last;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, key;
    double v = 0;
    if (!(words >> kind >> key >> v)) continue;  // a line cut by the kill was never reported whole
    last[key] = {kind == "float", kind == "float" ? static_cast<double>(static_cast<float>(v)) : v};
  }
  return last;
}

pid_t start_game(const fs::path& scenario, const fs::path& store, const fs::path& report) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(HAULAGE_BINARY, HAULAGE_BINARY, "--headless", "--script", scenario.c_str(), "--prefs",
          store.c_str(), "--report-writes", report.c_str(), "--assets", HAULAGE_ASSETS_DIR,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(Durability, KillNineDuringPlayLosesNoReturnedWrite) {
  fs::path dir = fs::temp_directory_path() / ("haulage-durability-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path store = dir / "progress.db";
  const fs::path report = dir / "writes.txt";
  std::map<std::string, Value> expected;
  hl::Random rng(20261223);
  int rounds_with_writes = 0;
  for (int round = 0; round < 8; ++round) {
    const fs::path scenario = dir / ("play" + std::to_string(round) + ".scenario");
    std::ofstream(scenario) << "boot\nmonkey " << round + 1 << " 100000\n";
    fs::remove(report);
    pid_t pid = start_game(scenario, store, report);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng.between(150, 900)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself before the kill, status " << status;

    auto reported = read_report(report);
    if (!reported.empty()) ++rounds_with_writes;
    for (auto& [k, v] : reported) expected[k] = v;
    auto opened = hl::open_durable_store(store);
    ASSERT_TRUE(opened.store) << opened.error;
    // Every reported key is there with its reported value, but for the one write that may
    // have been committed in the instant between returning and being reported: that key
    // may already hold its next value. Nothing reported is ever missing.
    std::vector<std::string> differing;
    for (auto& [key, want] : expected) {
      ASSERT_TRUE(opened.store->has_key(key)) << "round " << round << ": " << key << " was lost";
      Value got = want.is_float ? Value{true, opened.store->get_float(key)}
                                : Value{false, static_cast<double>(opened.store->get_int(key))};
      if (!(got == want)) {
        differing.push_back(key + " expected " + std::to_string(want.number) + " found " +
                            std::to_string(got.number));
        want = got;
      }
    }
    EXPECT_LE(differing.size(), 1u) << "round " << round << ": " << (differing.empty() ? "" : differing[0]);
  }
  EXPECT_GE(rounds_with_writes, 4) << "the play wrote too little to test anything";
  fs::remove_all(dir);
}

}  // namespace
