// Feeds arbitrary bytes to the scenario runner as a scenario file, against the test assets.
// Malformed lines must end the run with exit 2, never a crash.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "hl/log.h"
#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path file =
      fs::temp_directory_path() / ("haulage-fuzz-" + std::to_string(::getpid()) + ".scenario");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  hl::Log::clear();
  hl::RunOptions options;
  options.script = file;
  options.assets_dir = HAULAGE_FUZZ_ASSETS;
  options.max_frames = 2000;
  std::FILE* saved = stdout;
  stdout = std::fopen("/dev/null", "w");
  int code = hl::ScenarioRunner(options).run();
  std::fclose(stdout);
  stdout = saved;
  if (code < 0 || code > 2) __builtin_trap();
  return 0;
}
