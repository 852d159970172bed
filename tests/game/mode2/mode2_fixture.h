// The mode-2 scene on a headless engine. By default it plays against tests/data/mode2/assets,
// which holds the shipped Gameplay scene (a link to assets/), a stand-in "MainMenu", so the
// flows that leave the level can be followed into the menu whatever the real menu does, and a
// stand-in scene with the ad facade and manager for the scenarios. A test can also play a
// variant of the shipped scene, edited as JSON.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "hl/engine.h"
#include "hl/log.h"
#include "mode2/Gameplay1.h"
#include "mode2/Player1.h"
#include "state/selections.h"

namespace haulage::test {

inline std::filesystem::path mode2_assets() {
  return std::filesystem::path(HAULAGE_TEST_DATA_DIR) / "mode2" / "assets";
}

inline nlohmann::json shipped_gameplay_scene() {
  std::ifstream in(std::filesystem::path(HAULAGE_ASSETS_DIR) / "scenes" / "Gameplay.json");
  return nlohmann::json::parse(in);
}

class Mode2Test : public ::testing::Test {
 public:
  // Public, so that table-driven cases can reach the helpers from their lambdas.
  Mode2Test() {
    hl::Log::clear();
    selection::LevelSelection1::LevelNo = 0;
    hl::DrivingController::set_mobile_input_scheme(0);
    store_ = hl::make_memory_store();
    make_engine(mode2_assets());
  }
  ~Mode2Test() override {
    engine_.reset();
    if (!variant_dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(variant_dir_, ec);
    }
    selection::LevelSelection1::LevelNo = 0;
  }

  void make_engine(const std::filesystem::path& assets) {
    engine_.reset();
    hl::EngineConfig config;
    config.ticks_per_second = 60;
    config.assets_dir = assets;
    config.store = store_.get();
    config.app = &app_;
    engine_ = std::make_unique<hl::Engine>(config);
    settings_error_ = engine_->load_settings().error();
  }

  // Plays a copy of the shipped scene changed by `edit`, with the stand-in menu beside it.
  void use_variant(const std::function<void(nlohmann::json&)>& edit) {
    static int counter = 0;
    variant_dir_ = std::filesystem::temp_directory_path() /
                   ("haulage-mode2-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(variant_dir_ / "scenes");
    nlohmann::json scene = shipped_gameplay_scene();
    edit(scene);
    std::ofstream(variant_dir_ / "scenes" / "Gameplay.json") << scene.dump();
    std::ofstream(variant_dir_ / "scenes" / "MainMenu.json")
        << R"({"objects": [{"name": "MainMenuStandIn"}]})";
    std::ofstream(variant_dir_ / "settings.json") << R"({"scenes": ["MainMenu", "Gameplay"]})";
    make_engine(variant_dir_);
  }

  // Loads the scene for level n and runs its first frame (the start handlers).
  void start_level(int n) {
    ASSERT_EQ(settings_error_, "");
    selection::LevelSelection1::LevelNo = n;
    load_only();
    engine_->step();
  }
  void load_only() {
    auto loaded = engine_->load_scene_now("Gameplay");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }

  hl::GameObject& find(const std::string& path) {
    hl::GameObject* g = engine_->find(path);
    if (!g) throw std::runtime_error("no object " + path);
    return *g;
  }
  Gameplay1& gameplay() { return *find("GameManager").get_component<Gameplay1>(); }
  hl::GameObject& vehicle() { return *gameplay().player[0]; }
  hl::BoxCollider& collider(hl::GameObject& o) {
    auto* c = o.get_component<hl::BoxCollider>();
    if (!c) throw std::runtime_error("no collider on " + o.path());
    return *c;
  }
  void enter(hl::GameObject& volume) { engine_->trigger_enter(collider(vehicle()), collider(volume)); }
  void frames(int n) { engine_->run_frames(n); }
  void seconds(double s) { engine_->run_frames(static_cast<int>(s * 60.0 + 0.5)); }
  std::string scene_name() { return hl::scenes::active_name(); }

  std::unique_ptr<hl::ProgressStore> store_;
  hl::HeadlessApp app_;
  std::unique_ptr<hl::Engine> engine_;
  std::string settings_error_;
  std::filesystem::path variant_dir_;
};

}  // namespace haulage::test
