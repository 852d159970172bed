// A headless engine for tests: in-memory progress store, recording app services, and scene
// files written to a private folder from strings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/log.h"

namespace hl::test {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("haulage-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_ / "scenes");
    Log::clear();
    start_engine();
  }
  // A new engine on a fresh in-memory store, over the same scene folder.
  void start_engine() {
    engine_.reset();
    store_ = make_memory_store();
    EngineConfig config;
    config.ticks_per_second = 60;
    config.assets_dir = dir_;
    config.store = store_.get();
    config.app = &app_;
    engine_ = std::make_unique<Engine>(config);
    engine_->set_time_scale(1.0f);
    engine_->set_build_list(scenes_);
  }
  ~EngineTest() override {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Writes a scene file and adds it to the build list.
  void add_scene(const std::string& name, const std::string& json) {
    std::ofstream(dir_ / "scenes" / (name + ".json")) << json;
    scenes_.push_back(name);
    engine_->set_build_list(scenes_);
  }
  // Loads a scene at once; fails the test when it is refused.
  void load(const std::string& name) {
    auto loaded = engine_->load_scene_now(name);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  GameObject& find(const std::string& path) {
    GameObject* g = engine_->find(path);
    if (!g) throw std::runtime_error("no object " + path);
    return *g;
  }
  template <class T>
  T& script(const std::string& path) {
    T* t = find(path).get_component<T>();
    if (!t) throw std::runtime_error("no such script on " + path);
    return *t;
  }
  void frames(int n) { engine_->run_frames(n); }
  void seconds(double s) { engine_->run_frames(static_cast<int>(s * 60.0 + 0.5)); }

  std::filesystem::path dir_;
  std::vector<std::string> scenes_;
  std::unique_ptr<ProgressStore> store_;
  HeadlessApp app_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace hl::test
