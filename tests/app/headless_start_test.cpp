// A headless run maps none of the window's libraries: the window lives in a module of its own,
// loaded only when a window opens.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_game.h"

namespace {

namespace fs = std::filesystem;

TEST(CommandLine, AHeadlessRunLoadsNoneOfTheWindowsLibraries) {
  const fs::path script =
      fs::temp_directory_path() / ("haulage-start-" + std::to_string(::getpid()) + ".scenario");
  std::ofstream(script) << "boot\nframes 10\nscreenshot menu.png\n";
  // The dynamic loader names every file it maps.
  ::setenv("LD_DEBUG", "files", 1);
  const auto run = hl::test::run_headless("--script " + script.string());
  ::unsetenv("LD_DEBUG");
  fs::remove(script);
  ASSERT_EQ(run.code, 0) << run.out;
  std::istringstream lines(run.out);
  int mapped = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("file=");
    if (at == std::string::npos) continue;
    ++mapped;
    for (const char* window_library : {"haulage_window", "libSDL2", "libX11", "libwayland", "libGL", "libEGL",
                                       "libepoxy", "libasound", "libpulse", "libpng"})
      EXPECT_EQ(line.find(window_library, at), std::string::npos) << line;
  }
  EXPECT_GT(mapped, 0) << "the loader named no file: " << run.out;
}

}  // namespace
