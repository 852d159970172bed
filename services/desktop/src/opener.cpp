// The system's link opener, started with an argument vector (never a shell). The game never
// waits for it: each opener is kept by its process id and reaped with a non-blocking wait for
// that id alone, so that no other child's status is taken from whoever waits for it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "hl/desktop.h"
#include "hl/log.h"

extern char** environ;

namespace hl {

static_assert(std::is_same_v<pid_t, int>, "openers are kept as int process ids");

DesktopApp::DesktopApp(std::string opener) : opener_(std::move(opener)) {}

// Openers still running now are left to the system, which reaps them once the game has exited.
DesktopApp::~DesktopApp() { reap(running_); }

bool DesktopApp::hand_over(const std::string& url) {
  reap(running_);
  // A page shipped with the game opens from the assets folder.
  std::string address = url;
  if (is_shipped_page(url)) {
    if (assets_.empty()) {
      Log::error("cannot open the game's page " + shown_address(url) + ": no assets folder is known yet");
      return false;
    }
    address = "file://" + std::filesystem::absolute(assets_ / url).lexically_normal().string();
  }
  // The address goes to the opener as one argument; no shell sees it.
  std::string opener = opener_;
  char* argv[] = {opener.data(), address.data(), nullptr};
  pid_t pid = 0;
  // The opener's program missing, an address longer than the system takes as an argument: the
  // link is not opened, and says why.
  if (int error = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ); error != 0) {
    Log::error("could not open " + shown_address(url) + ": the system opener '" + opener_ +
               "' did not start (" + std::strerror(error) + ")");
    return false;
  }
  running_.push_back(pid);
  return true;
}

void DesktopApp::attach(Engine& engine) {
  assets_ = engine.assets_dir();
  tick_ = engine.add_service_tick([this](double) { reap(running_); });
}

std::size_t DesktopApp::running_openers() const { return running_.size(); }

void DesktopApp::reap(std::vector<int>& running) {
  std::erase_if(running, [](int pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Gone also when it cannot be waited for any more (someone else took its status).
    return r == pid || (r < 0 && errno != EINTR);
  });
}

}  // namespace hl
