// haulage: the game. With no option it opens the game window; `--script FILE` plays a scenario
// in the window, and `--headless --script FILE` plays it without one.
#include <cstdio>
#include <cstring>
#include <string>

#include "hl/log.h"
#include "scenario.h"
#include "window/entry.h"

namespace {

void usage() {
  std::puts(
      "usage: haulage [--script FILE [--fast]] [--fullscreen] [--prefs PATH] [--assets DIR] [--record FILE]\n"
      "               [--verbose]\n"
      "       haulage --headless --script FILE [--prefs PATH] [--fps N] [--assets DIR] [--record FILE] "
      "[--verbose]\n"
      "  (no option)    play the game in its window (F11: full screen)\n"
      "  --headless     run without a window, as fast as the machine allows, in fixed frames\n"
      "  --script FILE  the scenario to play (see README.md); in the window unless --headless\n"
      "  --fast         a scenario in the window as fast as it draws, not in real time\n"
      "  --fullscreen   open the window full screen\n"
      "  --prefs PATH   the progress store file (default: the game in its window keeps the per-user\n"
      "                 file, $XDG_DATA_HOME/haulage/progress.db; a scenario a fresh in-memory store)\n"
      "  --fps N        frames per second of game time (default 60)\n"
      "  --assets DIR   scene data and settings (default: the source tree's assets/)\n"
      "  --record FILE  write the session to FILE as a scenario that plays it again headless\n"
      "  --verbose      echo every log line\n"
      "  --report-writes FILE  append each store write, once it has returned, to FILE");
}

}  // namespace

int main(int argc, char** argv) {
  hl::RunOptions options;
  options.assets_dir = HAULAGE_ASSETS_DIR;
  bool headless = false;
  bool verbose = false;
  hl::PlayOptions play;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "haulage: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--script") {
      options.script = value("--script");
    } else if (a == "--prefs") {
      options.prefs = value("--prefs");
    } else if (a == "--fps") {
      std::string v = value("--fps");
      try {
        options.fps = std::stoi(v);
      } catch (const std::exception&) {
        options.fps = 0;
      }
      if (options.fps <= 0 || options.fps > 1000) {
        std::fprintf(stderr, "haulage: --fps takes a whole number from 1 to 1000\n");
        return 2;
      }
    } else if (a == "--record") {
      options.record = value("--record");
    } else if (a == "--report-writes") {
      options.report_writes = value("--report-writes");
    } else if (a == "--assets") {
      options.assets_dir = value("--assets");
    } else if (a == "--fast") {
      play.fast = true;
    } else if (a == "--fullscreen") {
      play.fullscreen = true;
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "haulage: unknown option '%s'\n", a.c_str());
      usage();
      return 2;
    }
  }
  hl::Log::set_echo(verbose);
  hl::register_window_commands();
  if (!headless) {
    play.run = options;
    return options.script.empty() ? hl::play_in_window(play) : hl::play_scenario_in_window(play);
  }
  if (options.script.empty()) {
    std::fprintf(stderr, "haulage: --headless plays a scenario: give it --script FILE\n");
    usage();
    return 2;
  }
  hl::ScenarioRunner runner(options);
  return runner.run();
}
