// The system's link opener, started with an argument vector (never a shell). The game never
// waits for it: each opener is kept by its process id and reaped with a non-blocking wait for
// that id alone, so that no other child's status is taken from whoever waits for it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "hl/desktop.h"
#include "hl/log.h"

extern char** environ;

namespace hl {

static_assert(std::is_same_v<pid_t, int>, "openers are kept as int process ids");

DesktopApp::DesktopApp(std::string opener) : opener_(std::move(opener)) {}

// Openers still running now are left to the system, which reaps them once the game has exited.
DesktopApp::~DesktopApp() { reap(running_); }

void DesktopApp::open_url(const std::string& url) {
  HeadlessApp::open_url(url);
  if (!is_openable_url(url)) return;
  reap(running_);
  // The address goes to the opener as one argument; no shell sees it.
  std::string opener = opener_;
  char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    Log::error("could not start the system opener for '" + url + "'");
    return;
  }
  running_.push_back(pid);
}

void DesktopApp::attach(Engine& engine) {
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
