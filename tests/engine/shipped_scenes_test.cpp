// Every scene the game ships is in its build list and loads fully wired.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "hl/engine.h"
#include "hl/log.h"

namespace hl {
namespace {

// Compares the scenes directory with the build list, then loads each listed scene in turn in a
// single headless engine, so a file left out of the list and a listed name that fails to load both
// show up by name.
TEST(ShippedSceneFiles, EverySceneFileIsInTheBuildListAndLoads) {
  Log::clear();
  auto store = make_memory_store();
  HeadlessApp app;
  EngineConfig config;
  config.assets_dir = HAULAGE_ASSETS_DIR;
  config.store = store.get();
  config.app = &app;
  Engine engine(config);
  ASSERT_EQ(engine.load_settings().error(), "");
  const auto& list = engine.build_list();
  ASSERT_FALSE(list.empty());

  // Names are compared by stem, so a file Main.json would have to be listed as Main.
  for (const auto& entry : std::filesystem::directory_iterator(config.assets_dir / "scenes")) {
    std::string name = entry.path().stem().string();
    EXPECT_NE(std::find(list.begin(), list.end(), name), list.end()) << name << " is not in the build list";
  }
  for (const auto& name : list) {
    EXPECT_EQ(engine.load_scene_now(name).error(), "") << name;
    EXPECT_EQ(scenes::active_name(), name);
  }
}

}  // namespace
}  // namespace hl
