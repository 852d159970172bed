// Delayed calls by name: when they fire, and what cancels or drops them.
#include <gmock/gmock.h>

#include "hl/log.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds on the spy scripts: each test schedules named calls on the spies of a small scene, steps
// the engine, and compares the recorded events with the frames they should come in. A frame
// advances game time by a sixtieth of a second at time scale 1, so a delay of 0.5 is due on frame
// 30.
class DelayedCallTest : public SpyTest {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    add_scene("Main", R"({"objects": [
      {"name": "A", "components": [{"type": "Spy"}], "children": [{"name": "Kid", "components": [{"type": "Spy"}]}]},
      {"name": "B", "components": [{"type": "Spy"}]}
    ]})");
    add_scene("Other", R"({"objects": [{"name": "X"}]})");
    load("Main");
    frames(1);
    // Only the calls matter here; the per-frame handlers would drown them.
    spy("A").set_enabled(false);
    spy("A/Kid").set_enabled(false);
    spy("B").set_enabled(false);
    // Empties the record of the load and the first frame, so a test sees just the events it causes
    // itself.
    take();
  }
  // Steps frame by frame and notes at which frame (counted from now) each event came.
  std::vector<std::string> run_noting_frames(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
      // One frame at a time, since the events carry no frame number; those of one frame keep their
      // order, as in "30 A:Reach", "30 B:Pong".
      frames(1);
      for (const auto& e : take()) out.push_back(std::to_string(i) + " " + e);
    }
    return out;
  }
};

TEST_F(DelayedCallTest, FiresOnceOnTheFirstFrameAtWhichItsGameTimeHasPassed) {
  spy("A").invoke("Ping", 1.0);
  // A delay of zero still waits for the next frame rather than firing inside invoke.
  spy("A").invoke("Pong", 0.0);
  EXPECT_TRUE(spy("A").is_invoking("Ping"));
  EXPECT_THAT(run_noting_frames(120), ElementsAre("1 A:Pong", "60 A:Ping"));
  EXPECT_FALSE(spy("A").is_invoking("Ping"));
}

TEST_F(DelayedCallTest, GameTimeStandsStillAtTimeScaleZero) {
  engine_->set_time_scale(0.0f);
  spy("A").invoke("Ping", 0.5);
  EXPECT_THAT(run_noting_frames(300), IsEmpty());
  engine_->set_time_scale(1.0f);
  // The 300 frames at scale zero count for nothing: the full 0.5 is still to wait.
  EXPECT_THAT(run_noting_frames(30), ElementsAre("30 A:Ping"));
}

TEST_F(DelayedCallTest, CallsDueInTheSameFrameFireInOrderOfDueTimeThenOfScheduling) {
  spy("B").invoke("Pong", 0.5);
  spy("A").invoke("Ping", 0.5);
  // 0.49 is 29.4 frames, so it also falls on frame 30, but its earlier due time puts it ahead of
  // the two calls scheduled before it.
  spy("A").invoke("Reach", 0.49);
  EXPECT_THAT(run_noting_frames(30), ElementsAre("30 A:Reach", "30 B:Pong", "30 A:Ping"));
}

TEST_F(DelayedCallTest, FiresWhileTheObjectIsInactiveOrTheScriptDisabled) {
  spy("A/Kid").invoke("Ping", 0.5);
  spy("B").invoke("Ping", 0.5);
  find("A").set_active(false);
  EXPECT_THAT(run_noting_frames(30), ElementsAre("30 Kid:Ping", "30 B:Ping"));
}

TEST_F(DelayedCallTest, DroppedWhenTheObjectIsDestroyedOrItsSceneUnloaded) {
  spy("A/Kid").invoke("Ping", 0.5);
  spy("B").invoke("Ping", 0.5);
  // Destroying the parent takes Kid along, and its pending call with it.
  scenes::destroy(find("A"));
  frames(1);
  take();
  // B's call is due on frame 30, and one frame has already been stepped, hence 29.
  EXPECT_THAT(run_noting_frames(30), ElementsAre("29 B:Ping"));

  spy("B").invoke("Ping", 0.5);
  load("Other");
  take();
  EXPECT_THAT(run_noting_frames(60), IsEmpty());
}

TEST_F(DelayedCallTest, CancelByNameOrAllOfOneScript) {
  Spy& a = spy("A");
  a.invoke("Ping", 0.5);
  // Due on frame 36, within the 40 stepped below, so a cancel that removed just one of the two
  // Pings would show.
  a.invoke("Ping", 0.6);
  a.invoke("Pong", 0.5);
  spy("B").invoke("Ping", 0.5);
  a.cancel_invoke("Ping");
  EXPECT_FALSE(a.is_invoking("Ping"));
  EXPECT_TRUE(a.is_invoking("Pong"));
  EXPECT_THAT(run_noting_frames(40), ElementsAre("30 A:Pong", "30 B:Ping"));

  a.invoke("Ping", 0.5);
  a.invoke("Pong", 0.5);
  spy("B").invoke("Pong", 0.5);
  a.cancel_invoke();
  EXPECT_THAT(run_noting_frames(40), ElementsAre("30 B:Pong"));
}

TEST_F(DelayedCallTest, ACallCancelledByAnEarlierCallOfTheSameFrameDoesNotFire) {
  hook("A").ping = [&](Spy&) {
    spy("B").cancel_invoke("Pong");
    spy("A").cancel_invoke();
  };
  // Ping must be scheduled first: with equal due times it then runs before the two Pongs it
  // cancels.
  spy("A").invoke("Ping", 0.5);
  spy("B").invoke("Pong", 0.5);
  spy("A").invoke("Pong", 0.5);
  EXPECT_THAT(run_noting_frames(40), ElementsAre("30 A:Ping"));
}

TEST_F(DelayedCallTest, ACallScheduledByADelayedCallWaitsItsOwnTime) {
  hook("A").ping = [&](Spy& s) { s.invoke("Pong", 0.0); };
  spy("A").invoke("Ping", 0.5);
  // Even with no delay, Pong waits for frame 31 instead of joining the frame that scheduled it.
  EXPECT_THAT(run_noting_frames(40), ElementsAre("30 A:Ping", "31 A:Pong"));
}

TEST_F(DelayedCallTest, AnUnknownMethodNameIsLoggedAndScheduledNever) {
  spy("A").invoke("NoSuchMethod", 0.1);
  EXPECT_TRUE(Log::contains("delayed call of Spy.NoSuchMethod not scheduled: no such method"));
  EXPECT_FALSE(spy("A").is_invoking("NoSuchMethod"));
  EXPECT_THAT(run_noting_frames(30), IsEmpty());
}

TEST_F(DelayedCallTest, AnErrorInADelayedCallIsLoggedAndTheOthersStillFire) {
  spy("A").invoke("Reach", 0.5);
  spy("B").invoke("Ping", 0.5);
  // Reach is recorded before its error stops it, so it appears here as well as in the log.
  EXPECT_THAT(run_noting_frames(30), ElementsAre("30 A:Reach", "30 B:Ping"));
  EXPECT_TRUE(Log::contains("Spy.Reach on 'A' stopped: index out of range: 5 in 'items' of length 0"));
}

}  // namespace
}  // namespace hl::test
