// Traffic vehicles of the city copy wait for player vehicles next to them.
#include "cargo/TrafficScript.h"
#include "cargo_fixture.h"

namespace {

using haulage::test::CargoTest;

// Trigger events are sent by hand through the engine, so a test decides in which frame a player
// enters, stays or leaves, wherever the colliders stand. The frame counts rest on 60 frames a
// second: 180 frames are the 3 s wait.
class TrafficTest : public CargoTest {
 protected:
  void SetUp() override { start_level(0); }
  hl::GameObject& car() { return find("City(Clone)/Traffic/Car1"); }
  hl::BoxCollider& volume() { return collider(car()); }
  // Reads the follower of the car and the animator of its first child, expects both in the same
  // state, and returns the follower's.
  bool moving() {
    bool follows = car().get_component<hl::WaypointFollower>()->enabled();
    bool animates = car().child(0).get_component<hl::Animator>()->enabled();
    EXPECT_EQ(follows, animates) << "the follower and the animation go together";
    return follows;
  }
  // A collider of our own carrying `tag`, as a player vehicle of another scene would.
  hl::BoxCollider& other(const std::string& tag) {
    hl::GameObject& o = engine_->create_object("Other " + tag);
    o.set_tag(tag);
    return o.add<hl::BoxCollider>();
  }
  // Each stay comes before its frame, so whatever that frame resumes runs after the stay and has
  // the last word. No stay follows the last frame.
  void stay_frames(hl::BoxCollider& c, int n) {
    for (int i = 0; i < n; ++i) {
      engine_->trigger_stay(c, volume());
      frames(1);
    }
  }
};

TEST_F(TrafficTest, APlayerStayingInsideStopsTheCarWhereItIsUntilThreeSecondsAfterItLeaves) {
  // Both tags run against the same car without a reload. The second pass can start because the
  // first ends with the car driving again.
  for (const char* tag : {"Player1", "Player2"}) {
    SCOPED_TRACE(tag);
    hl::BoxCollider& player = other(tag);
    engine_->trigger_enter(player, volume());
    EXPECT_TRUE(moving()) << "entering alone does not stop it";
    engine_->trigger_stay(player, volume());
    EXPECT_FALSE(moving()) << "stopped at the first stay";
    glm::vec3 at = car().position();
    stay_frames(player, 120);
    EXPECT_FALSE(moving());
    EXPECT_EQ(car().position(), at) << "a stopped car stands still";
    engine_->trigger_exit(player, volume());
    // One frame short of the wait: 179 of 180 frames. The single frame further down completes the
    // 3 s, which pins the release to that exact frame.
    frames(179);
    EXPECT_FALSE(moving());
    EXPECT_EQ(car().position(), at);
    frames(1);
    EXPECT_TRUE(moving());
    frames(30);
    EXPECT_GT(glm::distance(car().position(), at), 1.0f) << "it drives on from where it stood";
  }
}

TEST_F(TrafficTest, TheShippedVehiclesAreRecognisedByTheirTags) {
  hl::BoxCollider& truck = collider(vehicle());
  ASSERT_TRUE(vehicle().compare_tag("Player1"));
  engine_->trigger_enter(truck, volume());
  engine_->trigger_stay(truck, volume());
  EXPECT_FALSE(moving());
  EXPECT_TRUE(vehicle().active_self()) << "the car's volume means nothing to the vehicle's routing";
}

TEST_F(TrafficTest, ComingBackWithinThreeSecondsLetsThePendingRoutineReleaseTheCarForOneStep) {
  hl::BoxCollider& player = other("Player1");
  engine_->trigger_enter(player, volume());
  stay_frames(player, 10);
  engine_->trigger_exit(player, volume());
  frames(60);
  engine_->trigger_enter(player, volume());
  // 60 frames away and 119 back inside make 179 since the leave, so the car is still held here and
  // the next frame is the 180th.
  stay_frames(player, 119);
  ASSERT_FALSE(moving());
  // The routine's 3 s end in this frame: it enables the components after this frame's stay.
  engine_->trigger_stay(player, volume());
  frames(1);
  EXPECT_TRUE(moving());
  engine_->trigger_stay(player, volume());
  EXPECT_FALSE(moving()) << "the next stay stops it again";
}

TEST_F(TrafficTest, Player3NeverStopsACarButItsLeavingReleasesOne) {
  hl::BoxCollider& three = other("Player3");
  engine_->trigger_enter(three, volume());
  stay_frames(three, 60);
  EXPECT_TRUE(moving());
  // Stopped by another player, then released by Player3's leave routine after 3 s.
  hl::BoxCollider& one = other("Player1");
  engine_->trigger_enter(one, volume());
  engine_->trigger_stay(one, volume());
  ASSERT_FALSE(moving());
  // The first player sends neither a leave nor another stay from here on. A further stay would
  // stop the car again, and a leave would start a wait of its own.
  engine_->trigger_exit(three, volume());
  frames(180);
  EXPECT_TRUE(moving());
}

TEST_F(TrafficTest, OtherTagsNeitherStopNorRelease) {
  hl::BoxCollider& player = other("Player1");
  engine_->trigger_enter(player, volume());
  engine_->trigger_stay(player, volume());
  // The last two differ from a player tag only in case and in the missing digit, so the match has
  // to be exact.
  for (const char* tag : {"Traffic", "Untagged", "player1", "Player"}) {
    hl::BoxCollider& c = other(tag);
    engine_->trigger_enter(c, volume());
    engine_->trigger_stay(c, volume());
    engine_->trigger_exit(c, volume());
  }
  // Ten seconds, well past the 3 s after which a leave routine started by one of these tags would
  // have released the car.
  frames(600);
  EXPECT_FALSE(moving()) << "only the player's own leave releases it";
  hl::BoxCollider& fresh = other("Untagged");
  // Car1 is already stopped and could not show a wrong stop, so the stay of an unrelated tag is
  // tried on a car that still drives.
  ASSERT_TRUE(find("City(Clone)/Traffic/Car2").get_component<hl::WaypointFollower>()->enabled());
  engine_->trigger_enter(fresh, collider(find("City(Clone)/Traffic/Car2")));
  engine_->trigger_stay(fresh, collider(find("City(Clone)/Traffic/Car2")));
  EXPECT_TRUE(find("City(Clone)/Traffic/Car2").get_component<hl::WaypointFollower>()->enabled());
}

}  // namespace
