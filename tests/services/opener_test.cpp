// The desktop's link opener: the game never waits for it, and no opener that has exited is
// left behind as a zombie child, however many links are opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hl/desktop.h"
#include "hl/log.h"

namespace hl::test {
namespace {

struct Child {
  int pid = 0;
  char state = 0;  // 'Z': exited and not reaped
};

// This process's children, from each process's /proc/PID/stat: "PID (COMM) STATE PPID ...".
std::vector<Child> children() {
  std::vector<Child> out;
  const int self = ::getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;  // it has gone meanwhile
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int ppid = 0;
    if (rest >> state >> ppid && ppid == self) out.push_back({std::stoi(name), state});
  }
  return out;
}

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Child& c : children()) before_.insert(c.pid);
    Log::clear();
  }
  void TearDown() override {
    for (const Child& c : openers())
      if (c.state != 'Z') ::kill(c.pid, SIGKILL);  // a failed test leaves nothing running
    engine_.reset();
    app_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // The app with `opener` in an engine whose frame loop reaps for it.
  void start(std::string opener) {
    app_ = std::make_unique<DesktopApp>(std::move(opener));
    store_ = make_memory_store();
    EngineConfig config;
    config.store = store_.get();
    config.app = app_.get();
    engine_ = std::make_unique<Engine>(config);
    app_->attach(*engine_);
  }

  // An opener that keeps running until it is killed.
  std::string lingering_opener() {
    dir_ = std::filesystem::temp_directory_path() / ("haulage-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    auto path = dir_ / "opener.sh";
    std::ofstream(path) << "#!/bin/sh\nexec sleep 600\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  // The children the openers made, reaped or not.
  std::vector<Child> openers() const {
    std::vector<Child> out;
    for (const Child& c : children())
      if (!before_.count(c.pid)) out.push_back(c);
    return out;
  }
  std::size_t zombies() const {
    std::size_t n = 0;
    for (const Child& c : openers()) n += c.state == 'Z';
    return n;
  }

  // Runs the frame loop until every opener has exited, reaped or not, and then one frame more.
  // The limit only keeps a broken opener from hanging the test.
  void run_until_the_openers_exit() {
    auto running = [&] { return openers().size() > zombies(); };
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running() && std::chrono::steady_clock::now() < limit) {
      engine_->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(running()) << "an opener did not exit";
    engine_->step();
  }

  std::set<int> before_;
  std::filesystem::path dir_;
  std::unique_ptr<ProgressStore> store_;
  std::unique_ptr<DesktopApp> app_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(OpenerTest, FiveOpenedLinksLeaveNoZombieOnceTheFrameLoopHasRun) {
  start("/bin/true");
  for (int i = 0; i < 5; ++i) app::open_url("https://example.com/" + std::to_string(i));
  EXPECT_EQ(app_->opened.size(), 5u);
  EXPECT_EQ(Log::error_count(), 0u);
  run_until_the_openers_exit();
  EXPECT_EQ(zombies(), 0u);
  EXPECT_TRUE(openers().empty());
  EXPECT_EQ(app_->running_openers(), 0u);
}

TEST_F(OpenerTest, AnOpenerStillRunningIsNotWaitedForAndIsReapedOnceItEnds) {
  start(lingering_opener());
  app::open_url("https://example.com/");  // returns while the opener runs on
  engine_->run_frames(3);
  auto now = openers();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0].state, 'Z');
  EXPECT_EQ(app_->running_openers(), 1u);
  ::kill(now[0].pid, SIGKILL);
  run_until_the_openers_exit();
  EXPECT_TRUE(openers().empty());
  EXPECT_EQ(app_->running_openers(), 0u);
}

TEST_F(OpenerTest, AnAddressThatIsNotALinkStartsNoOpener) {
  start("/bin/true");
  app::open_url("file:///etc/passwd");
  EXPECT_TRUE(openers().empty());
  EXPECT_EQ(app_->running_openers(), 0u);
  EXPECT_EQ(Log::error_count(), 1u);
}

// A link the system does not take (an opener that is not there, an address longer than the
// system takes as an argument) is not recorded as opened: one error says which and why, with the
// address cut short.
TEST_F(OpenerTest, ALinkTheSystemDoesNotTakeIsAFailure) {
  const long most = ::sysconf(_SC_ARG_MAX);
  ASSERT_GT(most, 0);
  struct Case {
    const char* what;
    std::string opener, url, why;
  } cases[] = {
      {"no such opener", "/nonexistent/opener", "https://example.com/", "No such file or directory"},
      {"an address over the argument limit", "/bin/true",
       "https://example.com/?" + std::string(static_cast<std::size_t>(most), 'a'), "Argument list too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log::clear();
    engine_.reset();
    start(c.opener);
    app::open_url(c.url);
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_EQ(app_->running_openers(), 0u);
    ASSERT_EQ(Log::error_count(), 1u);
    const std::string& error = Log::lines().back().text;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_LT(error.size(), 400u);
    EXPECT_TRUE(openers().empty());
  }
}

// The game's own pages open from its assets folder; a name that could reach outside it is no
// page of the game's.
TEST_F(OpenerTest, TheGamesOwnPageOpensFromTheAssetsFolder) {
  dir_ = std::filesystem::temp_directory_path() / ("haulage-pages-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir_);
  const auto opener = dir_ / "opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  app_ = std::make_unique<DesktopApp>(opener.string());
  store_ = make_memory_store();
  EngineConfig config;
  config.store = store_.get();
  config.app = app_.get();
  config.assets_dir = dir_;
  engine_ = std::make_unique<Engine>(config);
  app_->attach(*engine_);
  for (const char* not_a_page :
       {"../privacy.html", "pages/privacy.html", "Privacy.html", ".html", "privacy.htm"})
    EXPECT_FALSE(is_openable_url(not_a_page)) << not_a_page;
  app::open_url("privacy.html");
  run_until_the_openers_exit();
  std::ifstream opened(dir_ / "opened");
  std::string address((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
  EXPECT_EQ(address, "file://" + (dir_ / "privacy.html").lexically_normal().string());
  EXPECT_EQ(app_->opened, std::vector<std::string>{"privacy.html"});
}

// The engine's tick holds the list weakly: an app that goes first leaves nothing to reap.
TEST_F(OpenerTest, TheAppMayGoBeforeTheEngine) {
  start("/bin/true");
  app_->open_url("https://example.com/");
  app_.reset();
  engine_->run_frames(2);
}

}  // namespace
}  // namespace hl::test
