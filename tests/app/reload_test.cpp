// Loading a scene again leaves the game as one load of it does: no objects, scripts, banners or
// service ticks left behind by the copy it replaced, and no frame dearer for it. The first
// scene's ad manager and facade are kept from every copy, as the design has them (a later
// manager never replaces the first, an earlier facade stays on unused): each load of it adds
// those two and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/sandbox.h"
#include "player.h"
#include "scenario.h"

namespace hl {
namespace {

struct Census {
  std::size_t objects = 0;  // in the active scene
  std::size_t kept = 0;     // root objects kept across loads
  std::size_t scripts = 0;
  int banners = 0;
  std::size_t ticks = 0;
  std::size_t work = 0;  // what a frame's passes walk
  bool operator==(const Census&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Census& c) {
  return out << c.objects << " objects, " << c.kept << " kept, " << c.scripts << " scripts, " << c.banners
             << " banners, " << c.ticks << " service ticks, a frame walking " << c.work;
}

std::size_t count_objects(const GameObject& o) {
  std::size_t n = 1;
  for (const auto& c : o.children()) n += count_objects(*c);
  return n;
}

Census census(ScenarioRunner& runner) {
  Engine& engine = runner.engine();
  Census c;
  for (const auto& r : engine.active_scene()->roots) c.objects += count_objects(*r);
  c.kept = engine.persistent_scene().roots.size();
  c.scripts = engine.scripts().size();
  c.banners = player_of(runner).ads->live(ads::AdFormat::banner);
  c.ticks = engine.service_tick_count();
  engine.step();
  c.work = engine.frame_work();
  return c;
}

// One test a scene, so that they run side by side.
class Reload : public testing::TestWithParam<std::string> {};

TEST_P(Reload, AHundredLoadsLeaveWhatOneLoadLeaves) {
  constexpr int kLoads = 100;
  constexpr int kFrames = 10;  // a sixth of a second of each copy: its starts run, its first waits end
  const std::string scene = GetParam();
  RunOptions options;
  options.assets_dir = HAULAGE_ASSETS_DIR;
  ScenarioRunner runner(options);
  runner.advance_frames(0);
  Engine& engine = runner.engine();
  const bool first_scene = scene == engine.build_list().front();
  Census first;
  for (int load = 1; load <= kLoads; ++load) {
    ASSERT_EQ(engine.load_scene_now(scene).error(), "");
    engine.run_frames(kFrames);
    ASSERT_EQ(engine.active_scene()->name, scene) << "moved on by itself";
    if (load == 1) first = census(runner);
  }
  Census last = census(runner);
  if (first_scene) {
    // The manager and the facade of every copy stay, with their scripts, banners and work.
    EXPECT_EQ(last.kept, first.kept + 2 * (kLoads - 1));
    last.kept = first.kept;
    last.scripts = first.scripts;
    last.banners = first.banners;
    last.work = first.work;
  }
  EXPECT_EQ(last, first) << "after " << kLoads << " loads";
}

// The shipped build list (assets/settings.json).
INSTANTIATE_TEST_SUITE_P(ShippedScenes, Reload,
                         testing::Values("Boot", "SplashScene1", "MainMenu", "GamePlaySecne", "Gameplay",
                                         "GarageM1", "Levelselection", "Modeselection"));

}  // namespace
}  // namespace hl
