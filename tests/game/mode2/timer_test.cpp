// The countdown: minutes and seconds of the time left, counted in game time while its object is
// active, settling at 00:00, and changing nothing else on the way.
#include "mode2/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hl/log.h"
#include "support/engine_fixture.h"

namespace haulage {
namespace {

class TimerTest : public hl::test::EngineTest {
 protected:
  // A countdown with its text, a control listed in `btn`, and `value` as the scene's start value
  // (none: the script's own initial value).
  void load_clock(const std::string& value = "") {
    std::string timer = R"({"type": "Timer", "timerText": "Clock", "btn": ["Controls/Button"])";
    if (!value.empty()) timer += R"(, "timeValue": )" + value;
    timer += "}";
    // A fresh scene name for each load: the engine keeps what it parsed by name.
    const std::string name = "Clock" + std::to_string(loads_++);
    add_scene(name, R"({"objects": [
      {"name": "Clock", "components": [{"type": "Text", "text": "--"}, )" +
                        timer + R"(]},
      {"name": "Controls", "children": [{"name": "Button", "components": [{"type": "Button"}]}]}]})");
    load(name);
  }
  int loads_ = 0;
  Timer& timer() { return script<Timer>("Clock"); }
  std::string text() { return find("Clock").get_component<hl::Text>()->text; }
};

TEST_F(TimerTest, StartsFromTenAndSettlesAtZero) {
  load_clock();
  EXPECT_FLOAT_EQ(timer().timeValue, 10.0f);
  frames(1);
  EXPECT_EQ(text(), "00:09");
  frames(538);  // 10 - 539/60 = 1.0167 s left
  EXPECT_EQ(text(), "00:01");
  frames(2);  // 0.983 s left
  EXPECT_EQ(text(), "00:00");
  frames(120);
  EXPECT_EQ(text(), "00:00");
  EXPECT_EQ(timer().timeValue, 0.0f);
}

// The display, with the time scale at 0 so that the first frame only shows the value.
TEST_F(TimerTest, ShowsWholeMinutesAndSecondsWithTwoDigitsAtLeast) {
  struct Case {
    float seconds;
    const char* shown;
  };
  const Case cases[] = {{65.5f, "01:05"},    {9.99f, "00:09"},    {59.99f, "00:59"},
                        {60.0f, "01:00"},    {0.5f, "00:00"},     {3599.5f, "59:59"},
                        {6000.0f, "100:00"}, {6059.0f, "100:59"}, {1e6f, "16666:40"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    load_clock(std::to_string(c.seconds));
    engine_->set_time_scale(0.0f);
    frames(1);
    EXPECT_EQ(text(), c.shown);
    EXPECT_EQ(timer().timeValue, c.seconds);
    engine_->set_time_scale(1.0f);
  }
}

// From zero or below, the first run waits a frame: the text is first written one frame late.
TEST_F(TimerTest, ZeroOrNegativeStartIsShownOneFrameLate) {
  for (const char* start : {"0", "-5", "-0.001"}) {
    SCOPED_TRACE(start);
    load_clock(start);
    frames(1);
    EXPECT_EQ(text(), "--");
    EXPECT_EQ(timer().timeValue, std::stof(start));
    frames(1);
    EXPECT_EQ(text(), "00:00");
    EXPECT_EQ(timer().timeValue, 0.0f);
  }
}

TEST_F(TimerTest, NotANumberIsSetToZeroAtOnce) {
  load_clock("1");
  timer().timeValue = std::numeric_limits<float>::quiet_NaN();
  frames(1);
  EXPECT_EQ(timer().timeValue, 0.0f);
  EXPECT_EQ(text(), "00:00");
}

TEST_F(TimerTest, StandsStillAtTimeScaleZeroAndWhileInactive) {
  load_clock("30");
  frames(60);
  const float after_one_second = timer().timeValue;
  EXPECT_NEAR(after_one_second, 29.0f, 1e-4);
  engine_->set_time_scale(0.0f);
  frames(300);
  EXPECT_EQ(timer().timeValue, after_one_second);
  EXPECT_EQ(text(), "00:29");
  engine_->set_time_scale(0.5f);
  frames(60);
  EXPECT_NEAR(timer().timeValue, 28.5f, 1e-4);
  engine_->set_time_scale(1.0f);
  find("Clock").set_active(false);
  frames(300);
  EXPECT_NEAR(timer().timeValue, 28.5f, 1e-4);
  find("Clock").set_active(true);
  frames(60);
  EXPECT_NEAR(timer().timeValue, 27.5f, 1e-4);
}

// At zero it keeps writing 00:00 and nothing else: its control stays as it was, nothing is
// logged, and exactly one run waits for the next frame at any time.
TEST_F(TimerTest, ReachingZeroChangesNothingButTheText) {
  load_clock("0.5");
  hl::GameObject& button = find("Controls/Button");
  frames(30);
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
  frames(600);
  EXPECT_EQ(text(), "00:00");
  EXPECT_EQ(timer().timeValue, 0.0f);
  EXPECT_EQ(engine_->live_sequence_count(), 1u);
  EXPECT_TRUE(button.active_self());
  EXPECT_TRUE(button.get_component<hl::Button>()->interactable);
  EXPECT_EQ(hl::Log::error_count(), 0u);
}

}  // namespace
}  // namespace haulage
