// The same scene played for the same frames ends in the same state, bit for bit.
#include <cstdint>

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

void mix(std::uint64_t& h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

void hash_object(std::uint64_t& h, const GameObject& g) {
  mix(h, g.name().data(), g.name().size());
  glm::vec3 p = g.position();
  glm::quat r = g.rotation();
  bool active = g.active_in_hierarchy();
  mix(h, &p, sizeof p);
  mix(h, &r, sizeof r);
  mix(h, &active, sizeof active);
  for (const auto& c : g.children()) hash_object(h, *c);
}

std::uint64_t hash_world(const Engine& e) {
  std::uint64_t h = 14695981039346656037ull;
  for (const Scene* s : e.scenes())
    for (const auto& r : s->roots) hash_object(h, *r);
  double t = e.time();
  mix(h, &t, sizeof t);
  return h;
}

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
  std::uint64_t play(int frames_to_run, std::uint64_t* at_start = nullptr) {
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
    if (at_start) *at_start = hash_world(*engine_);
    frames(frames_to_run);
    Spy::hooks.clear();
    return hash_world(*engine_);
  }
  void fresh_engine() { start_engine(); }
};

TEST_F(DeterminismTest, TwoPlaysOfTheSameSceneEndInTheSameTransforms) {
  std::uint64_t start = 0;
  std::uint64_t first = play(900, &start);
  EXPECT_NE(first, start) << "nothing moved: the check would prove nothing";
  fresh_engine();
  std::uint64_t second = play(900);
  EXPECT_EQ(first, second);
  EXPECT_NE(engine_->find("Mover(Clone)"), nullptr);
}

}  // namespace
}  // namespace hl::test
