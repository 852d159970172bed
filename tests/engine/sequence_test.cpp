// Timed sequences: when they resume on each clock, and when they stop.
#include <gmock/gmock.h>

#include <cstdint>

#include "hl/log.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Frames = std::vector<std::int64_t>;

std::int64_t now() { return Engine::current().frame_count(); }

// Notes the frame after each of the given waits.
Sequence after_waits(Frames* out, std::vector<WaitAwaiter> waits) {
  // The vector is a by-value parameter and so lives in the coroutine's own frame; taken by
  // reference, it could be gone after the first suspension. The out pointer has no such protection
  // and must outlive the sequence.
  for (const WaitAwaiter& w : waits) {
    co_await w;
    out->push_back(now());
  }
}

// "a", a wait of one second, "b", one frame, "c".
Sequence steps(std::vector<std::string>* out) {
  out->push_back("a");
  co_await wait(1.0);
  out->push_back("b");
  co_await next_frame();
  out->push_back("c");
}

// Runs `during` between two marks in the same step, then waits a frame.
Sequence acting(std::vector<std::string>* out, std::function<void()> during) {
  out->push_back("a");
  // The action may stop this very sequence. "b" tells whether the current step still ran to its
  // end, and "c" whether it got past the next wait.
  during();
  out->push_back("b");
  co_await next_frame();
  out->push_back("c");
}

class SequenceTest : public SpyTest {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    // Kid shows what a parent's state does to a child, B is a bystander that must be unaffected,
    // and Off is inactive from the start.
    add_scene("Main", R"({"objects": [
      {"name": "A", "components": [{"type": "Spy"}], "children": [{"name": "Kid", "components": [{"type": "Spy"}]}]},
      {"name": "B", "components": [{"type": "Spy"}]},
      {"name": "Off", "active": false, "components": [{"type": "Spy"}]}
    ]})");
    add_scene("Other", R"({"objects": [{"name": "X"}]})");
    load("Main");
    frames(1);
  }
};

TEST_F(SequenceTest, StartingRunsItAtOnceUpToItsFirstWait) {
  std::vector<std::string> out;
  // "a" is recorded before start_sequence returns. From there one second is 60 frames, and
  // next_frame() adds one more.
  SequenceHandle h = spy("A").start_sequence(steps(&out));
  EXPECT_TRUE(h);
  EXPECT_THAT(out, ElementsAre("a"));
  seconds(1.0);
  EXPECT_THAT(out, ElementsAre("a", "b"));
  frames(1);
  EXPECT_THAT(out, ElementsAre("a", "b", "c"));
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

// A wait and the number of frames after its start in which it must resume.
struct WaitCase {
  const char* name;
  WaitAwaiter wait;
  std::int64_t frames_later;
};

class WaitTimingTest : public SequenceTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTimingTest, ResumesOnTheFirstFrameAtWhichTheTimeHasPassed) {
  const WaitCase& c = GetParam();
  Frames at;
  std::int64_t begun = now();
  spy("A").start_sequence(after_waits(&at, {c.wait}));
  // Stops one frame short of the due time, which is zero frames for a wait of one frame, so
  // resuming early and resuming late are told apart.
  frames(static_cast<int>(c.frames_later) - 1);
  EXPECT_THAT(at, IsEmpty()) << "resumed early";
  frames(1);
  EXPECT_THAT(at, ElementsAre(begun + c.frames_later));
}

// At 60 ticks a second, 0.51 s is 30.6 ticks and resumes on the 31st. As a float 0.1 is a little
// more than a tenth, about 6.0000001 ticks, and must still count as 6 and not round up to 7. Zero
// and negative waits take one frame: a wait does not end in the frame it began.
INSTANTIATE_TEST_SUITE_P(
    Clocks, WaitTimingTest,
    ::testing::Values(WaitCase{"one_second", wait(1.0), 60}, WaitCase{"half_second", wait(0.5), 30},
                      WaitCase{"one_tick", wait(1.0 / 60.0), 1}, WaitCase{"zero", wait(0.0), 1},
                      WaitCase{"negative", wait(-1.0), 1}, WaitCase{"a_tenth_as_float", wait(0.1f), 6},
                      WaitCase{"between_ticks", wait(0.51), 31},
                      WaitCase{"real_second", wait_realtime(1.0), 60},
                      WaitCase{"real_half_second", wait_realtime(0.5), 30},
                      WaitCase{"real_two_and_a_half_as_float", wait_realtime(2.5f), 150},
                      WaitCase{"next_frame", next_frame(), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, AWaitBegunInsideAHandlerCountsFromThatFrame) {
  Frames at;
  std::int64_t begun = -1;
  hook("B").update = [&](Spy& s) {
    // The handler runs in every frame; the first run replaces the -1 and later ones return here,
    // so one sequence is started.
    if (begun >= 0) return;
    begun = now();
    s.start_sequence(after_waits(&at, {wait(0.5), next_frame(), wait_realtime(0.5)}));
  };
  seconds(2.0);
  ASSERT_GE(begun, 0);
  // Each wait counts from the frame in which the one before it ended: 30, then 30 + 1, then 31 +
  // 30.
  EXPECT_THAT(at, ElementsAre(begun + 30, begun + 31, begun + 61));
}

TEST_F(SequenceTest, ClocksDoNotDrift) {
  // Runs on to frame 60, allowing for the frame SetUp used. The times are compared exactly, so a
  // clock that gathers rounding errors from adding sixtieths would fail.
  engine_->run_frames(60 - static_cast<int>(now()));
  EXPECT_EQ(engine_->time(), 1.0);
  EXPECT_EQ(engine_->unscaled_time(), 1.0);
  // 600 back-to-back waits of a tenth of a second end exactly a minute later.
  Frames at;
  // 600 waits of 6 frames make 3600 frames. A single wait rounded up by one frame would shift the
  // last entry.
  std::vector<WaitAwaiter> tenths(600, wait(0.1));
  spy("A").start_sequence(after_waits(&at, tenths));
  engine_->run_frames(3600);
  ASSERT_EQ(at.size(), 600u);
  EXPECT_EQ(at.back(), 60 + 3600);
  EXPECT_EQ(engine_->time(), 61.0);
}

TEST_F(SequenceTest, GameTimeWaitsStandStillAtTimeScaleZeroButRealTimeWaitsRunOn) {
  Frames game, real;
  std::int64_t begun = now();
  engine_->set_time_scale(0.0f);
  spy("A").start_sequence(after_waits(&game, {wait(1.0)}));
  spy("A").start_sequence(after_waits(&real, {wait_realtime(1.0)}));
  // Ten real seconds pass. The real-time wait ends after 60 frames, and the game clock does not
  // move at all.
  frames(600);
  EXPECT_THAT(real, ElementsAre(begun + 60));
  EXPECT_THAT(game, IsEmpty());
  EXPECT_EQ(engine_->delta_time(), 0.0f);

  engine_->set_time_scale(1.0f);
  std::int64_t resumed = now();
  frames(60);
  // None of the game second was used up while time stood still, so the full 60 frames are still to
  // come.
  EXPECT_THAT(game, ElementsAre(resumed + 60));
}

TEST_F(SequenceTest, AtHalfTimeScaleAGameSecondTakesTwoRealSeconds) {
  Frames at;
  std::int64_t begun = now();
  engine_->set_time_scale(0.5f);
  spy("A").start_sequence(after_waits(&at, {wait(1.0)}));
  frames(120);
  // Each frame adds half a sixtieth of a second, so one game second needs 120 frames.
  EXPECT_THAT(at, ElementsAre(begun + 120));
}

TEST_F(SequenceTest, ATimeScaleSetDuringAFrameTakesEffectFromTheNextFrame) {
  std::vector<float> deltas;
  hook("A").update = [&](Spy&) {
    deltas.push_back(time::delta_time());
    // Called in the second frame, whose delta has already been read and stays as it was; the third
    // frame is the first with half the step. The unscaled delta ignores the scale.
    if (deltas.size() == 2) time::set_time_scale(0.5f);
  };
  frames(3);
  ASSERT_EQ(deltas.size(), 3u);
  EXPECT_FLOAT_EQ(deltas[0], 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(deltas[1], 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(deltas[2], 0.5f / 60.0f);
  EXPECT_FLOAT_EQ(time::unscaled_delta_time(), 1.0f / 60.0f);
}

TEST_F(SequenceTest, DeactivatingTheObjectOrAParentStopsItsSequencesForGood) {
  Frames a, kid, b;
  spy("A").start_sequence(after_waits(&a, {next_frame(), next_frame()}));
  spy("A/Kid").start_sequence(after_waits(&kid, {next_frame(), next_frame()}));
  spy("B").start_sequence(after_waits(&b, {next_frame(), next_frame()}));
  frames(1);
  find("A").set_active(false);
  // Only B's is left: A's own ended, and so did Kid's, because its parent went inactive.
  EXPECT_EQ(engine_->live_sequence_count(), 1u);
  // Activating the object again does not bring the sequences back, so both lists stay at the one
  // entry made before.
  find("A").set_active(true);
  frames(3);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(kid.size(), 1u);
  EXPECT_EQ(b.size(), 2u);
}

TEST_F(SequenceTest, DisablingTheScriptDoesNotStopItsSequences) {
  Frames at;
  std::int64_t begun = now();
  spy("A").start_sequence(after_waits(&at, {wait(0.5), wait(0.5)}));
  // Unlike deactivating the object, this leaves the script's sequences running, and both waits end
  // on time.
  spy("A").set_enabled(false);
  seconds(1.0);
  EXPECT_THAT(at, ElementsAre(begun + 30, begun + 60));
}

TEST_F(SequenceTest, DestroyingTheObjectOrUnloadingItsSceneStopsItsSequences) {
  Frames a, b;
  spy("A").start_sequence(after_waits(&a, {next_frame(), next_frame()}));
  spy("B").start_sequence(after_waits(&b, {next_frame(), next_frame(), next_frame()}));
  // Destruction waits for the end of the frame, so A's sequence still gets its step in the frame
  // that follows.
  scenes::destroy(find("A"));
  frames(1);  // A goes at the end of this frame, after its sequence's first step
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(engine_->live_sequence_count(), 1u);
  frames(1);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.size(), 2u);

  // B's sequence has one wait left when its scene goes, and its list must not grow any further.
  load("Other");
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
  frames(2);
  EXPECT_EQ(b.size(), 2u);
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectRunsNothingAndLogsAnError) {
  std::vector<std::string> out;
  // Kid is not switched off itself; it counts as inactive because its parent is.
  find("A").set_active(false);
  EXPECT_FALSE(spy("A/Kid").start_sequence(steps(&out)));
  EXPECT_FALSE(spy("Off").start_sequence(steps(&out)));
  // Not even the part before the first wait ran, and the handles returned were false.
  EXPECT_THAT(out, IsEmpty());
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
  EXPECT_TRUE(Log::contains("timed sequence of Spy not started: object 'A/Kid' is inactive"));
  EXPECT_TRUE(Log::contains("timed sequence of Spy not started: object 'Off' is inactive"));
  // Longer than the second and one frame that steps needs in all, so a start that was merely put
  // off would show.
  frames(90);
  EXPECT_THAT(out, IsEmpty());
}

TEST_F(SequenceTest, StopSequenceStopsThatOneAndStopAllOnlyThisScripts) {
  Frames one, two, three, other;
  auto waits = std::vector<WaitAwaiter>{next_frame(), next_frame()};
  SequenceHandle h1 = spy("A").start_sequence(after_waits(&one, waits));
  spy("A").start_sequence(after_waits(&two, waits));
  spy("A").start_sequence(after_waits(&three, waits));
  spy("B").start_sequence(after_waits(&other, waits));
  // A handle works only through the script that started the sequence.
  spy("B").stop_sequence(h1);  // not B's: nothing happens
  spy("A").stop_sequence(h1);
  frames(1);
  // Two and three have made one step each and lose their second, while B's sequence goes on to
  // finish.
  spy("A").stop_all_sequences();
  frames(2);
  EXPECT_THAT(one, IsEmpty());
  EXPECT_EQ(two.size(), 1u);
  EXPECT_EQ(three.size(), 1u);
  EXPECT_EQ(other.size(), 2u);
}

// Stops the sequence behind `me` from inside it, in its second step.
Sequence stops_itself(std::vector<std::string>* out, Spy* owner, const SequenceHandle* me) {
  // The handle is passed by pointer because it does not exist yet when the sequence starts:
  // start_sequence returns it only after the first step. This wait makes sure it has been assigned
  // before it is read.
  co_await next_frame();
  out->push_back("x");
  owner->stop_sequence(*me);
  out->push_back("y");
  co_await next_frame();
  out->push_back("z");
}

TEST_F(SequenceTest, ASequenceThatStopsItselfEndsAtItsNextWait) {
  Spy& a = spy("A");
  std::vector<std::string> all;
  // Here the stop comes in the very first step, while start_sequence is still running. The step
  // finishes with "b", and the sequence ends at its wait.
  a.start_sequence(acting(&all, [&] { a.stop_all_sequences(); }));
  std::vector<std::string> one;
  SequenceHandle h;
  h = a.start_sequence(stops_itself(&one, &a, &h));
  frames(3);
  EXPECT_THAT(all, ElementsAre("a", "b"));
  EXPECT_THAT(one, ElementsAre("x", "y"));
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

TEST_F(SequenceTest, ASequenceThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
  std::vector<std::string> out;
  Spy& a = spy("A");
  // Drops the events of the load, so that the check below sees just those caused by the
  // deactivation.
  take();
  a.start_sequence(acting(&out, [&] { a.object().set_active(false); }));
  EXPECT_THAT(out, ElementsAre("a", "b"));
  // The on_disable handlers run inside set_active, parent first, while the sequence is still in
  // the middle of its step.
  EXPECT_THAT(take(), ElementsAre("A:on_disable", "Kid:on_disable"));
  find("A").set_active(true);
  frames(3);
  EXPECT_THAT(out, ElementsAre("a", "b"));
  EXPECT_EQ(engine_->live_sequence_count(), 0u);
}

TEST_F(SequenceTest, ASequenceStartedInsideAnotherRunsAtOnce) {
  std::vector<std::string> outer, inner;
  Spy& b = spy("B");
  // The inner sequence runs up to its own first wait in the middle of the outer step, which then
  // carries on to "b". Each keeps its own waits from there.
  b.start_sequence(acting(&outer, [&] { b.start_sequence(steps(&inner)); }));
  EXPECT_THAT(outer, ElementsAre("a", "b"));
  EXPECT_THAT(inner, ElementsAre("a"));
  seconds(1.0);
  EXPECT_THAT(inner, ElementsAre("a", "b"));
}

}  // namespace
}  // namespace hl::test
