// haulage: the game. With no option it opens the game window; `--script FILE` plays a scenario
// in the window, and `--headless --script FILE` plays it without one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "hl/log.h"
#include "scenario.h"
#include "window/entry.h"
#include "words.h"

namespace {

// The option list goes to standard output, after a mistake as well as for --help, while the
// message naming the mistake goes to standard error.
void usage() {
  std::puts(
      "usage: haulage [--script FILE [--fast]] [--fullscreen] [--size WxH] [--density D] [--safe-area "
      "L,T,R,B]\n"
      "               [--quality auto|low|high] [--prefs PATH] [--assets DIR] [--record FILE] [--verbose]\n"
      "       haulage --headless --script FILE [--prefs PATH] [--fps N] [--assets DIR] [--record FILE] "
      "[--verbose]\n"
      "  (no option)    play the game in its window (F11: full screen)\n"
      "  --headless     run without a window, as fast as the machine allows, in fixed frames\n"
      "  --script FILE  the scenario to play (see README.md); in the window unless --headless\n"
      "  --fast         a scenario in the window as fast as it draws, not in real time\n"
      "  --fullscreen   open the window full screen\n"
      "  --size WxH     the window's size in pixels (default 1280x720)\n"
      "  --density D    the screen's pixels per dp, as a phone's (default: its short side is 360 dp)\n"
      "  --safe-area L,T,R,B  dp the screen's edges keep from the game, as a phone's notch does\n"
      "  --quality Q    what the picture may cost: high smooths edges (4x multisampling), low does not;\n"
      "                 auto (default) is high on graphics hardware and low on a software renderer\n"
      "  --prefs PATH   the progress store file (default: the game in its window keeps the per-user\n"
      "                 file, $XDG_DATA_HOME/haulage/progress.db; a scenario a fresh in-memory store)\n"
      "  --fps N        frames per second of game time (default 60)\n"
      "  --assets DIR   scene data and settings (default: the source tree's assets/)\n"
      "  --record FILE  write the session to FILE as a scenario that plays it again headless\n"
      "  --verbose      echo every log line\n"
      "  --report-writes FILE  append each store write, once it has returned, to FILE");
}

}  // namespace

// Reads the whole command line before anything starts, then hands over to the window or to a
// headless runner, whose result becomes the exit status. A mistake on the command line gives 2,
// --help gives 0. A repeated option replaces its earlier value, and the first bad one ends the
// run.
int main(int argc, char** argv) {
  hl::RunOptions options;
  options.assets_dir = HAULAGE_ASSETS_DIR;
  bool headless = false;
  bool verbose = false;
  bool window_screen = false;  // --size, --density or --safe-area given
  hl::PlayOptions play;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference and steps it past the value, so the loop does not read that word as
    // an option; a branch must therefore call it just once. The next word is taken as it stands:
    // in '--script --fast' the script is named '--fast'. With no word left it exits with 2 itself,
    // since a lambda cannot return from main.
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
      // The range keeps the cast to int lossless and the rate above zero.
      auto fps = hl::whole_number(value("--fps"), 1, 1000);
      if (!fps) {
        std::fprintf(stderr, "haulage: --fps takes a whole number from 1 to 1000\n");
        return 2;
      }
      options.fps = static_cast<int>(*fps);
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
    } else if (a == "--size") {
      const std::string v = value("--size");
      const std::size_t x = v.find_first_of("xX");
      auto w = hl::whole_number(std::string_view(v).substr(0, x), 64, 16384);
      // Without an x the height has to be refused here: npos + 1 wraps to 0 and would read the
      // whole text again, so '800' would pass as 800x800. '1280x720' splits at index 4 into 1280
      // and 720.
      auto h = x == std::string::npos ? std::nullopt
                                      : hl::whole_number(std::string_view(v).substr(x + 1), 64, 16384);
      if (!w || !h) {
        std::fprintf(stderr, "haulage: --size takes WIDTHxHEIGHT in pixels, 64 to 16384 each (1280x720)\n");
        return 2;
      }
      play.size = {static_cast<int>(*w), static_cast<int>(*h)};
      window_screen = true;
    } else if (a == "--density") {
      auto d = hl::decimal_number(value("--density"), 0.25, 16);
      if (!d) {
        std::fprintf(stderr,
                     "haulage: --density takes the pixels per dp, from 0.25 to 16 (a phone: 2 to 4)\n");
        return 2;
      }
      play.pixels_per_dp = static_cast<float>(*d);
      window_screen = true;
    } else if (a == "--safe-area") {
      const std::string v = value("--safe-area");
      float in[4] = {0, 0, 0, 0};
      std::string_view rest = v;
      bool ok = true;
      // Each round reads up to the next comma, which must be missing for the fourth inset and for
      // no other. '0,24,0,16' passes; '0,24,0' fails at the third, which has no comma, and
      // '0,24,0,16,8' at the fourth, which still has one. Once ok is false it stays so.
      for (float& inset : in) {
        const std::size_t comma = rest.find(',');
        auto d = hl::decimal_number(rest.substr(0, comma), 0, 1000);
        ok = ok && d && (comma == std::string_view::npos) == (&inset == &in[3]);
        inset = d ? static_cast<float>(*d) : 0.0f;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      if (!ok) {
        std::fprintf(stderr, "haulage: --safe-area takes LEFT,TOP,RIGHT,BOTTOM in dp, 0 to 1000 each\n");
        return 2;
      }
      play.safe_area = {in[0], in[1], in[2], in[3]};
      window_screen = true;
    } else if (a == "--quality") {
      play.quality = value("--quality");
      if (play.quality != "auto" && play.quality != "low" && play.quality != "high") {
        std::fprintf(stderr, "haulage: --quality takes auto, low or high\n");
        return 2;
      }
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "haulage: unknown option '%s'\n", hl::printable(a).c_str());
      usage();
      return 2;
    }
  }
  hl::Log::set_echo(verbose);
  // Registered ahead of the branch, so that these commands are known to a scenario in the window
  // and headless alike.
  hl::register_window_commands();
  if (!headless) {
    // Copied only now, when every run option has been read; a value put into options after this
    // line would not reach the window.
    play.run = options;
    return options.script.empty() ? hl::play_in_window(play) : hl::play_scenario_in_window(play);
  }
  // Checked after the loop because --headless may follow --size on the command line.
  if (window_screen) {
    std::fprintf(stderr,
                 "haulage: --size, --density and --safe-area set the window's screen; a headless run's is "
                 "the scenario's: screen W H [PIXELS_PER_DP [LEFT TOP RIGHT BOTTOM]]\n");
    return 2;
  }
  if (options.script.empty()) {
    std::fprintf(stderr, "haulage: --headless plays a scenario: give it --script FILE\n");
    usage();
    return 2;
  }
  hl::ScenarioRunner runner(options);
  return runner.run();
}
