// Playing in a build without a window (the browser's runtime until it has one): the game and
// scenarios play headless only. The window's scenario commands act as in a headless run of a
// build with a window: screenshots are skipped, and drawing cannot be expected.
#include <cstdio>

#include "window/entry.h"

namespace hl {
namespace {

int no_window() {
  std::fprintf(stderr,
               "haulage: this build has no window: play a scenario headless instead\n"
               "(haulage --headless --script assets/demo.scenario)\n");
  return 2;
}

}  // namespace

int play_in_window(const PlayOptions&) { return no_window(); }
int play_scenario_in_window(const PlayOptions&) { return no_window(); }

void register_window_commands() {
  ScenarioRunner::add_command("screenshot", [](ScenarioRunner& r, const ScenarioRunner::Words& w) {
    if (w.size() != 1) r.malformed("usage: screenshot FILE");
    std::printf("screenshot %s skipped: no window in a headless run\n", w[0].c_str());
  });
  ScenarioRunner::add_command("expect drawn", [](ScenarioRunner&, const ScenarioRunner::Words&) {
    throw ScenarioError("expect drawn needs the window, and this build has none");
  });
}

}  // namespace hl
