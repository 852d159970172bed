// Feeds arbitrary bytes to the scene loader as a scene file, then plays a few frames of
// whatever loaded. Nothing may crash; a bad file must be refused with a message.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "hl/engine.h"
#include "hl/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir =
      fs::temp_directory_path() / ("haulage-fuzz-scene-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes" / "Fuzz.json", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  hl::Log::clear();
  auto store = hl::make_memory_store();
  hl::HeadlessApp app;
  hl::EngineConfig config;
  config.assets_dir = dir;
  config.store = store.get();
  config.app = &app;
  {
    hl::Engine engine(config);
    engine.set_build_list({"Fuzz"});
    auto loaded = engine.load_scene_now("Fuzz");
    if (loaded.ok()) {
      engine.run_frames(30);
    } else if (loaded.error().find("Fuzz.json") == std::string::npos) {
      __builtin_trap();  // a refusal must name the file
    }
  }
  return 0;
}
