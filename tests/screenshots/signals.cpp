// A scenario watched in the window as fast as it draws ends with its process on SIGINT and
// SIGTERM, as a headless run does, instead of playing on to its end without the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(Signals, EndAScenarioPlayingInTheWindow) {
  const fs::path script =
      fs::temp_directory_path() / ("haulage_signals." + std::to_string(getpid()) + ".scenario");
  // Hours of driving: it would not end by itself within the test.
  std::ofstream(script) << "assets " << HAULAGE_TEST_DATA_DIR << "/drive\nphysics on\nscene DriveTest\n"
                        << "key Up down\nrun 100000\n";
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    std::string binary = HAULAGE_BINARY, script_arg = "--script", file = script.string(), fast = "--fast";
    char* argv[] = {binary.data(), script_arg.data(), file.data(), fast.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environ), 0);
    // Well into the run, its window open.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      done = waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "still running 10 s after the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  }
  fs::remove(script);
}

}  // namespace
