#include "frontend/Loading.h"

#include <string>

#include "support/engine_fixture.h"

namespace {

using hl::test::EngineTest;

class LoaderTest : public EngineTest {
 protected:
  // A loader scene whose bar is built a quarter full, and the scene it loads.
  void SetUp() override {
    add_scene("Next", R"({"objects": [{"name": "Arrived"}]})");
    add_scene("Loader", R"({"objects": [{"name": "L", "components": [
        {"type": "Loading1", "loadingImg": "L/Bar", "SceneName": "Next", "delay": 2}],
        "children": [{"name": "Bar", "components": [{"type": "Image", "fill_amount": 0.25}]}]}]})");
  }
  // Rebuilds the engine so that a background load reaches 0.9 after `frames` frames.
  void load_takes(int frames) {
    engine_.reset();
    hl::EngineConfig config;
    config.ticks_per_second = 60;
    config.assets_dir = dir_;
    config.store = store_.get();
    config.app = &app_;
    config.async_load_frames = frames;
    engine_ = std::make_unique<hl::Engine>(config);
    engine_->set_build_list(scenes_);
  }
  float fill() { return find("L/Bar").get_component<hl::Image>()->fill_amount; }
  std::string scene() { return engine_->active_scene()->name; }
};

TEST_F(LoaderTest, WaitsItsDelayThenLoadsOneFrameLaterAndFillsFrameByFrame) {
  load("Loader");
  frames(1);  // the loader's first frame: the delayed start is scheduled
  frames(120);
  EXPECT_FLOAT_EQ(fill(), 0.25f) << "the bar is left as built while the delay runs";
  frames(1);  // the load begins one frame after the delayed call
  EXPECT_FLOAT_EQ(fill(), 0.0f);
  // The default load reaches 0.9 in nine steps of 0.1: the bar shows progress / 0.9.
  for (int step = 1; step <= 8; ++step) {
    frames(1);
    EXPECT_NEAR(fill(), step * 0.1f / 0.9f, 1e-5) << step;
  }
  frames(1);
  EXPECT_EQ(scene(), "Next") << "full bar and activation allowed on the pass that reads 0.9";
}

TEST_F(LoaderTest, AReportOfNearlyHalfShowsHalfTheBar) {
  load_takes(2);  // reports 0.45, then 0.9
  load("Loader");
  frames(1 + 120 + 1);
  frames(1);
  EXPECT_NEAR(fill(), 0.5f, 1e-5);
  EXPECT_EQ(scene(), "Loader");
  frames(1);
  EXPECT_EQ(scene(), "Next");
}

TEST_F(LoaderTest, AFirstReportOfNinetyPercentFillsTheBarAndActivatesAtOnce) {
  load_takes(1);
  load("Loader");
  frames(1 + 120 + 1);
  EXPECT_FLOAT_EQ(fill(), 0.0f);
  frames(1);
  // The pass that read 0.9 set the bar full and allowed activation: the scene was replaced at the
  // end of that same frame, so the loader is gone.
  EXPECT_EQ(scene(), "Next");
}

TEST_F(LoaderTest, TimeScaleZeroHoldsTheStartButNotALoadUnderWay) {
  engine_->set_time_scale(0.0f);
  load("Loader");
  frames(600);
  EXPECT_FLOAT_EQ(fill(), 0.25f);
  EXPECT_EQ(scene(), "Loader");
  engine_->set_time_scale(1.0f);
  frames(121);
  EXPECT_FLOAT_EQ(fill(), 0.0f) << "the load has begun";
  engine_->set_time_scale(0.0f);
  frames(10);
  EXPECT_EQ(scene(), "Next") << "once begun, the frame-by-frame steps ignore the time scale";
}

TEST_F(LoaderTest, APanelShownAgainDoesNotStartASecondLoad) {
  add_scene("Panel", R"({"objects": [{"name": "L", "active": false, "components": [
      {"type": "Loading", "loadingImg": "L/Bar", "SceneName": "Next", "delay": 1}],
      "children": [{"name": "Bar", "components": [{"type": "Image", "fill_amount": 0}]}]}]})");
  load("Panel");
  frames(5);
  EXPECT_EQ(scene(), "Panel") << "a loader on a hidden panel waits for the panel";
  find("L").set_active(true);
  frames(1 + 30);
  find("L").set_active(false);
  find("L").set_active(true);
  frames(31);
  auto* loader = find("L").get_component<haulage::Loading>();
  EXPECT_FALSE(loader->is_invoking("LoadingEnable"));
  frames(1);
  EXPECT_FLOAT_EQ(loader->progress, 0.1f / 0.9f) << "one load, on the schedule of the first showing";
  frames(8);
  EXPECT_EQ(scene(), "Next");
}

}  // namespace
