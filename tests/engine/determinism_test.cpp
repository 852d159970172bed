// The same scene played for the same frames ends in the same state, bit for bit, in one process:
// sequences, delayed calls, copies, time scales, animators and waypoint followers. The pinned
// session of the whole game, with physics and random play, is tests/app/determinism_test.cpp.
#include <cstdint>

#include "state_hash.h"
#include "support/spy_script.h"

namespace hl::test {
namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Driver", "position": [0, 0, -5], "components": [{"type": "Spy"}]},
  {"name": "Mover", "components": [{"type": "WaypointFollower", "speed": 7.5, "points": [[0,0,0],[10,0,3],[4,0,-8]]}]},
  {"name": "Spinner", "components": [{"type": "Animator", "loop": true, "keys": [
     {"time": 0, "position": [0,0,0], "rotation": [0,0,0]},
     {"time": 1.3, "position": [2,1,0], "rotation": [0,170,10]},
     {"time": 2.1, "position": [0,3,1], "rotation": [5,-40,0]}]}]}
]})";

// Changes the time scale, makes copies and toggles objects on a timetable of mixed clocks.
Sequence timetable(Spy* s) {
  for (int round = 0; round < 4; ++round) {
    co_await wait(0.7);
    time::set_time_scale(round % 2 ? 1.0f : 0.35f);
    if (GameObject* copy = scenes::instantiate(*Engine::current().find("Mover")))
      copy->local_position += glm::vec3(static_cast<float>(round), 0, 0);
    co_await wait_realtime(0.45);
    s->invoke("Ping", 0.3);
    co_await next_frame();
  }
}

class DeterminismTest : public SpyTest {
 protected:
  void SetUp() override {
    SpyTest::SetUp();
    add_scene("Play", kScene);
  }
  std::uint64_t play(int frames_to_run) {
    Spy::reset();
    hook("Driver").start = [](Spy& s) { s.start_sequence(timetable(&s)); };
    hook("Driver").update = [](Spy& s) {
      GameObject& g = s.object();
      g.rotate({0, 1, 0}, 90.0f * time::delta_time());
      g.local_position += g.forward() * (3.0f * time::delta_time());
    };
    hook("Driver").ping = [](Spy&) {
      GameObject& spinner = *Engine::current().find("Spinner");
      spinner.set_active(!spinner.active_self());
    };
    load("Play");
    frames(frames_to_run);
    Spy::hooks.clear();
    return state_hash(*engine_, nullptr);
  }
  void fresh_engine() { start_engine(); }
};

TEST_F(DeterminismTest, TwoPlaysOfTheSameSceneEndInTheSameTransforms) {
  std::uint64_t first = play(900);
  // Else the check would prove nothing.
  EXPECT_NE(find("Driver").position(), glm::vec3(0, 0, -5)) << "the driver did not move";
  EXPECT_NE(find("Mover").position(), glm::vec3(0, 0, 0)) << "the waypoint follower did not move";
  fresh_engine();
  std::uint64_t second = play(900);
  EXPECT_EQ(first, second);
  EXPECT_NE(engine_->find("Mover(Clone)"), nullptr);
}

}  // namespace
}  // namespace hl::test
