// The cargo scene on a headless engine. By default it plays against tests/data/cargo/assets,
// which holds the shipped GamePlaySecne (a link to assets/), a stand-in "MainMenu", so the
// navigation flows can be followed into the menu whatever the real menu scene does, and
// "AdsStandIn" (the ad facade, manager and consent gate) for scenarios that watch the ads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cargo/GamePlay.h"
#include "cargo/PlayerScript.h"
#include "hl/engine.h"
#include "hl/log.h"
#include "state/selections.h"

namespace haulage::test {

inline std::filesystem::path stand_in_assets() {
  return std::filesystem::path(HAULAGE_TEST_DATA_DIR) / "cargo" / "assets";
}

class CargoTest : public ::testing::Test {
 protected:
  explicit CargoTest(std::filesystem::path assets = stand_in_assets()) {
    hl::Log::clear();
    selection::LevelSelection::LevelNo = 0;
    selection::Garage::_index = 0;
    hl::DrivingController::set_mobile_input_scheme(0);
    store_ = hl::make_memory_store();
    hl::EngineConfig config;
    config.ticks_per_second = 60;
    config.assets_dir = std::move(assets);
    config.store = store_.get();
    config.app = &app_;
    engine_ = std::make_unique<hl::Engine>(config);
    settings_error_ = engine_->load_settings().error();
  }

  // Loads the scene for level n with vehicle v and runs its first frame (the start handlers).
  void start_level(int n, int v = 0) {
    ASSERT_EQ(settings_error_, "");
    selection::LevelSelection::LevelNo = n;
    selection::Garage::_index = v;
    auto loaded = engine_->load_scene_now("GamePlaySecne");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    engine_->step();
  }

  hl::GameObject& find(const std::string& path) {
    hl::GameObject* g = engine_->find(path);
    if (!g) throw std::runtime_error("no object " + path);
    return *g;
  }
  GamePlay& gameplay() { return *find("GameManager").get_component<GamePlay>(); }
  hl::GameObject& vehicle() { return gameplay().vehicle(); }
  hl::RigidBody& body() { return *vehicle().get_component<hl::RigidBody>(); }
  hl::BoxCollider& collider(hl::GameObject& o) {
    auto* c = o.get_component<hl::BoxCollider>();
    if (!c) throw std::runtime_error("no collider on " + o.path());
    return *c;
  }
  hl::BoxCollider& collider(const std::string& path) { return collider(find(path)); }
  // The vehicle enters / leaves the volume at `path` (a path inside the level root, "EndPoint/EndTrigger").
  void enter(const std::string& path) {
    engine_->trigger_enter(collider(vehicle()), collider(level_path(path)));
  }
  void leave(const std::string& path) {
    engine_->trigger_exit(collider(vehicle()), collider(level_path(path)));
  }
  std::string level_path(const std::string& inside) {
    return "Levels/Level" + std::to_string(selection::LevelSelection::LevelNo + 1) + "/" + inside;
  }
  bool camera_on() { return gameplay().vehicle_camera().enabled(); }
  void frames(int n) { engine_->run_frames(n); }
  void seconds(double s) { engine_->run_frames(static_cast<int>(s * 60.0 + 0.5)); }
  bool has(const char* key) { return store_->has_key(key); }

  std::unique_ptr<hl::ProgressStore> store_;
  hl::HeadlessApp app_;
  std::unique_ptr<hl::Engine> engine_;
  std::string settings_error_;
};

}  // namespace haulage::test
