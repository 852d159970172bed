// Runs the game (HAULAGE_BINARY) headless as a process of its own, as a player or CI runs it.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace hl::test {

struct GameRun {
  int code = -1;    // the exit code; -1 when it did not exit by itself
  std::string out;  // what it printed, errors too
};

// `args` after --headless, as a shell would split them.
inline GameRun run_headless(const std::string& args) {
  std::string command = std::string(HAULAGE_BINARY) + " --headless " + args + " 2>&1";
  GameRun run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) run.out += buf;
  int status = pclose(p);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace hl::test
