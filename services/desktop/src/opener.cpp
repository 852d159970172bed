// The system's link opener, started with an argument vector (never a shell).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hl/desktop.h"
#include "hl/log.h"

extern char** environ;

namespace hl {

void DesktopApp::open_url(const std::string& url) {
  HeadlessApp::open_url(url);
  if (!is_openable_url(url)) return;
  // The address goes to the opener as one argument; no shell sees it.
  std::string opener = "xdg-open";
  char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    Log::error("could not start the system opener for '" + url + "'");
    return;
  }
  // Reap it without waiting for the browser: xdg-open returns once it has handed over.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
}

}  // namespace hl
