/*
 * Drives a camerascript one frame at a time with scripted pointer input and compares the object's
 * heading after each step. Each test is a table of frames that play feeds to the engine in order.
 * The expected yaw is the total since the scene was loaded, not the turn of one frame, so a wrong
 * step also shows in the rows after it.
 */
#include "frontend/camerascript.h"

#include <cmath>

#include "support/engine_fixture.h"

namespace {

using hl::test::EngineTest;

enum class P { up, down, held };

struct Frame {
  P pointer;
  float mouse_x;
  float yaw;  // expected turn of the object so far, degrees
  const char* why;
};

class CameraScriptTest : public EngineTest {
 protected:
  void SetUp() override {
    add_scene("View", R"({"objects": [{"name": "Display", "components": [{"type": "camerascript"}]}]})");
    load("View");
  }
  // Turns the forward axis by the object's rotation and measures its angle in the ground plane.
  // The result lies between -180 and 180 degrees, so a table must keep its totals inside that
  // range.
  float yaw() {
    glm::vec3 f = find("Display").rotation() * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
  }
  void play(const std::vector<Frame>& frames) {
    for (const auto& f : frames) {
      // A press frame sets both down and held; the frames after it set held alone. Input has to be
      // in place before the step that reads it.
      engine_->pointer.down = f.pointer == P::down;
      engine_->pointer.held = f.pointer != P::up;
      engine_->pointer.mouse_x = f.mouse_x;
      engine_->step();
      EXPECT_NEAR(yaw(), f.yaw, 1e-3) << f.why;
    }
  }
};

TEST_F(CameraScriptTest, DragTurnsBySumOfThisAndPreviousHeldFrame) {
  play({
      {P::up, 0, 0, "no drag after load: the creation step never acts"},
      {P::up, 0, 0, "still at rest"},
      {P::down, 7, 0, "the press frame does not turn"},
      {P::held, 2, 2, "first held frame of the first drag: previous value is 0"},
      {P::held, 3, 7, "2 then 3 turns by +5"},
      {P::held, -1, 9, "-1 after 3 turns by +2"},
      {P::held, -4, 4, "-4 after -1 turns by -5"},
      {P::up, 0, 3.9f, "released after a negative turn: drifts by -0.1"},
      {P::up, 0, 3.8f, "the drift does not slow"},
      {P::down, 0, 3.8f, "a press stops the drift"},
      {P::up, 0, 3.8f, "no drift after the press"},
  });
}

TEST_F(CameraScriptTest, PointerAtRestForTwoFramesLeavesNoDrift) {
  play({
      {P::down, 0, 0, "press"},
      {P::held, 1, 1, "+1"},
      {P::held, -1, 1, "-1 after 1 sums to 0: no turn"},
      {P::held, 0, 0, "0 after -1 turns by -1"},
      {P::held, 0, 0, "at rest twice: a step of exactly 0"},
      {P::up, 0, 0, "release after a zero step: no drift"},
      {P::up, 0, 0, "still none"},
  });
  auto& s = script<haulage::camerascript>("Display");
  EXPECT_EQ(s.f_difX, 0.0f);
}

TEST_F(CameraScriptTest, FirstHeldFrameOfANewDragUsesThePreviousDragsLastValue) {
  play({
      {P::down, 0, 0, "press"},
      {P::held, 4, 4, "+4"},
      {P::up, 0, 4.1f, "drift"},
      {P::down, 0, 4.1f, "new press"},
      {P::held, 1, 9.1f, "previous held value 4 carries over: 1 + 4"},
  });
}

TEST_F(CameraScriptTest, DriftIsPerFrameWhateverTheTimeScale) {
  play({{P::down, 0, 0, "press"}, {P::held, 2, 2, "+2"}});
  engine_->set_time_scale(0.0f);
  // The second table goes on from the 2 degrees of the first, as nothing is reloaded: two frames
  // of 0.1 give 2.2 even at time scale 0.
  play({{P::up, 0, 2.1f, "drift goes on with the game frozen"}, {P::up, 0, 2.2f, "and on"}});
}

}  // namespace
