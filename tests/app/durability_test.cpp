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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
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

// Starts the game on `store`; its output goes to `output`.
pid_t start_game(const fs::path& scenario, const fs::path& store, const fs::path& report,
                 const fs::path& output = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(HAULAGE_BINARY, HAULAGE_BINARY, "--headless", "--script", scenario.c_str(), "--prefs",
          store.c_str(), "--report-writes", report.c_str(), "--assets", HAULAGE_ASSETS_DIR,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// An empty folder of this test process's own under the temporary folder.
fs::path fresh_folder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(Durability, KillNineDuringPlayLosesNoReturnedWrite) {
  const fs::path dir = fresh_folder("haulage-durability");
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
    ASSERT_TRUE(opened.ok()) << opened.error();
    const hl::ProgressStore& reopened = *opened.value();
    // Every reported key is there with its reported value, but for the one write that may
    // have been committed in the instant between returning and being reported: that key
    // may already hold its next value. Nothing reported is ever missing.
    std::vector<std::string> differing;
    for (auto& [key, want] : expected) {
      ASSERT_TRUE(reopened.has_key(key)) << "round " << round << ": " << key << " was lost";
      Value got = want.is_float ? Value{true, reopened.get_float(key)}
                                : Value{false, static_cast<double>(reopened.get_int(key))};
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

// Two games started at the same moment on a store that does not exist yet: one makes it and plays,
// the other says the store is in use and exits with 2, and neither sees a "database is locked".
TEST(Durability, OfTwoGamesStartedTogetherOnOneStoreOneRunsAndOneIsRefused) {
  const fs::path dir = fresh_folder("haulage-two-games");
  const fs::path store = dir / "progress.db";
  const fs::path scenario = dir / "play.scenario";
  std::ofstream(scenario) << "boot\nmonkey 1 100000\n";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(store);
    const fs::path out[2] = {dir / "a.txt", dir / "b.txt"};
    pid_t pids[2] = {start_game(scenario, store, dir / "a.writes", out[0]),
                     start_game(scenario, store, dir / "b.writes", out[1])};
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    // Wait for the first to end (for at most 30 s), then kill what still runs.
    int status = 0;
    int loser = -1;
    for (int tries = 0; loser < 0 && tries < 3000; ++tries) {
      for (int i = 0; i < 2 && loser < 0; ++i)
        if (::waitpid(pids[i], &status, WNOHANG) == pids[i]) loser = i;
      if (loser < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 2; ++i) {
      if (i == loser) continue;
      int other = 0;
      ::kill(pids[i], SIGKILL);
      ASSERT_EQ(::waitpid(pids[i], &other, 0), pids[i]);
      EXPECT_TRUE(WIFSIGNALED(other)) << "game " << i << " ended by itself, status " << other;
    }
    ASSERT_GE(loser, 0) << "both games kept running on one store";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    std::ifstream in(out[loser]);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(said.find("progress store \"" + store.string() + "\" is in use by another Haulage process"),
              std::string::npos)
        << said;
  }
  fs::remove_all(dir);
}

}  // namespace
