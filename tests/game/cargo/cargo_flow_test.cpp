// The cargo scene's set-up, trigger routing, end sequences and outcome, played on the shipped
// scene frame by frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "cargo_fixture.h"
#include "hl/driving_input.h"
#include "hl/physics.h"
#include "state/progress_keys.h"

namespace {

using haulage::GamePlay;
using haulage::test::CargoTest;
namespace selection = haulage::selection;

// Plays whole levels by loading the scene, reporting trigger contacts by hand and stepping frames
// at 60 a second. A contact goes from the vehicle's script into the game flow, whose timed
// routines brake, fade, switch cameras and panels and, on completion, write cash and an unlock key
// to the store. start_level has to come first, since the lookups of the game flow and the vehicle
// search the active scene, and they are made again after each reload. The store lasts for the
// whole test, so progress carries over from one level start to the next unless a test resets it.
class CargoFlowTest : public CargoTest {
 protected:
  // A volume of our own in the active scene, for tags no level of the scene carries.
  hl::BoxCollider& loose_volume(const std::string& name, const std::string& tag,
                                hl::GameObject* parent = nullptr) {
    // No position is set: the tests report the contact themselves, so the volume need not touch
    // the vehicle.
    hl::GameObject& o = engine_->create_object(name, parent);
    o.set_tag(tag);
    auto& c = o.add<hl::BoxCollider>();
    c.is_trigger = true;
    c.size = glm::vec3(14, 4, 6);
    return c;
  }
  // This overload hides the inherited one that takes a path; the using declaration below brings
  // that one back.
  void enter(hl::BoxCollider& volume) { engine_->trigger_enter(collider(vehicle()), volume); }
  using CargoTest::enter;
  int city_copies() {
    int n = 0;
    // Only root objects are counted, by exact name, so a copy placed under another object would
    // not be found.
    for (const auto& r : engine_->active_scene()->roots) n += r->name() == "City(Clone)";
    return n;
  }
};

TEST_F(CargoFlowTest, StartShowsTheChosenLevelAndVehicleOnItsStartPoseWithItsCargo) {
  for (int n = 0; n < 10; ++n) {
    // Goes through all four vehicles over the ten levels, for example vehicle 2 on level 6,
    // without trying each pair.
    const int v = n % 4;
    SCOPED_TRACE("level " + std::to_string(n) + ", vehicle " + std::to_string(v));
    // Left at half speed so that the check for 1 proves the start handler resets it.
    engine_->set_time_scale(0.5f);
    start_level(n, v);
    GamePlay& g = gameplay();
    EXPECT_FLOAT_EQ(engine_->time_scale(), 1.0f);
    EXPECT_EQ(engine_->target_frame_rate(), 0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(g.levels[k]->active_self(), k == n) << "level root " << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g.player[k]->active_self(), k == v) << "vehicle " << k;
    hl::GameObject& car = *g.player[v];
    EXPECT_LT(glm::distance(car.position(), g.pos[n]->position()), 1e-4f);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(glm::dot(car.rotation(), g.pos[n]->rotation())), 0.99999f);
    // Even levels carry cargo, and the child switched on has the level's own number: level 4 shows
    // child 4 alone, level 3 shows none. Child 10 is off at the start of every level.
    const bool loaded = n % 2 == 0 && n <= 8;
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(car.child(k).active_self(), loaded && k == n) << "child " << k;
    // Still one after several loads, so copies do not pile up from level to level.
    EXPECT_EQ(city_copies(), 1);
    EXPECT_EQ(hl::Log::error_count(), 0u);
  }
}

TEST_F(CargoFlowTest, StartAppliesTheStoredControlScheme) {
  // Starts from another scheme, so that reading 0 afterwards shows the start handler wrote it.
  hl::DrivingController::set_mobile_input_scheme(1);
  start_level(0);
  EXPECT_EQ(hl::DrivingController::mobile_input_scheme(), 0) << "nothing stored reads as the steering wheel";
  // Codes 0 to 2 replace a different scheme. Anything else leaves the current one: 3 keeps 1, and
  // -1 keeps 2.
  struct Case {
    int code, scheme_before, expected;
  } cases[] = {{0, 2, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {-1, 2, 2}};
  for (const Case& c : cases) {
    store_->set_int("MyControl", c.code);
    hl::DrivingController::set_mobile_input_scheme(c.scheme_before);
    start_level(0);
    EXPECT_EQ(hl::DrivingController::mobile_input_scheme(), c.expected) << "stored " << c.code;
  }
}

TEST_F(CargoFlowTest, AnEndVolumeBrakesHidesAndFadesAtOnceThenCutsToTheClosingSceneAfterOneSecond) {
  start_level(2);
  GamePlay& g = gameplay();
  enter("EndPoint/EndTrigger");
  EXPECT_FLOAT_EQ(body().drag, 12.0f);
  EXPECT_FALSE(g.Controllerbtn->active_self());
  EXPECT_FALSE(find(level_path("EndPoint")).active_self());
  EXPECT_TRUE(g.FadePanel->active_self());
  EXPECT_TRUE(camera_on());
  // 59 frames and then one more pin the cut to frame 60, exactly one second after the entry.
  frames(59);
  EXPECT_TRUE(g.FadePanel->active_self());
  EXPECT_FALSE(g.LvlEndAnim[2]->active_self());
  frames(1);
  EXPECT_FALSE(g.FadePanel->active_self());
  EXPECT_FALSE(camera_on());
  EXPECT_TRUE(g.LvlEndAnim[2]->active_self());
}

TEST_F(CargoFlowTest, TwoVolumesEnteredInTheSameFrameBothAct) {
  start_level(3);
  GamePlay& g = gameplay();
  // No frame runs between the two entries, so neither routine has advanced when the other begins.
  enter("DoorTrigger");
  enter("EndPoint/EndTrigger");
  EXPECT_TRUE(g.DoorTrig[3]->get_component<hl::Animator>()->enabled());
  EXPECT_TRUE(g.FadePanel->active_self());
  seconds(1);
  EXPECT_TRUE(g.LvlEndAnim[3]->active_self()) << "the end routine went on beside the door's";
}

TEST_F(CargoFlowTest, SwitchingTheVehicleOffEndsItsWaitingRoutine) {
  start_level(1);
  GamePlay& g = gameplay();
  enter("EndPoint/EndTrigger");
  // Half of the 60-frame fade, so the end routine is still waiting when the vehicle goes off.
  frames(30);
  enter("WaterWest");  // the failure flow switches the vehicle off half-way through the fade
  EXPECT_FALSE(vehicle().active_self());
  // Longer than the slowest end sequence, whose panel comes at 29 s, so the missing results mean
  // stopped and not merely late.
  seconds(30);
  EXPECT_FALSE(g.LvlEndAnim[1]->active_self()) << "L2Fun was never called";
  EXPECT_FALSE(has("TotalCash"));
  EXPECT_FALSE(has("UnlockLevel1"));
  EXPECT_TRUE(camera_on()) << "the routine stopped before it cut from the vehicle camera";
  EXPECT_TRUE(g.LvlFailPan->active_self());
  EXPECT_FALSE(g.LevelEndPanel->active_self());
}

TEST_F(CargoFlowTest, LeavingAVolumeWhoseParentWentInactiveIsNotReported) {
  start_level(1);
  enter("EndPoint/EndTrigger");  // "L21": its parent goes off at once
  leave("EndPoint/EndTrigger");
  EXPECT_FLOAT_EQ(body().drag, 12.0f) << "the engine reports no leave of a volume switched off";
  // Reported leaves of "L21" release the brake.
  vehicle().get_component<haulage::PlayerScript>()->on_trigger_exit(
      collider(level_path("EndPoint/EndTrigger")));
  // The handler was called directly, past the engine's filter, so this shows its own rule for the
  // tag: the drag falls from 12 to 0.01, not to the 0.05 the vehicle has at the start of a level.
  EXPECT_FLOAT_EQ(body().drag, 0.01f);
}

TEST_F(CargoFlowTest, TheTunnelZoneSwitchesTheVehicleObjectOnEntryAndOffOnLeaving) {
  start_level(1, 2);
  hl::GameObject& lights = vehicle().child(10);
  // Entering the first volume switches the object on and leaving the second switches it off; the
  // other two contacts change nothing. The last two steps repeat the entry to show that the zone
  // works more than once.
  struct Step {
    bool entering;
    const char* volume;
    bool on_after;
  } steps[] = {{true, "TunnelEntry", true},  {false, "TunnelEntry", true}, {true, "TunnelExit", true},
               {false, "TunnelExit", false}, {true, "TunnelEntry", true},  {false, "TunnelEntry", true}};
  for (const Step& s : steps) {
    if (s.entering)
      enter(s.volume);
    else
      leave(s.volume);
    frames(1);
    EXPECT_EQ(lights.active_self(), s.on_after) << (s.entering ? "enter " : "leave ") << s.volume;
  }
}

TEST_F(CargoFlowTest, TheCowCrossingStopsTheVehicleForItsSceneAndPlaysOnce) {
  start_level(1);
  GamePlay& g = gameplay();
  enter("CowTrigger");
  EXPECT_FLOAT_EQ(body().drag, 12.0f);
  EXPECT_TRUE(g.L2CAnim->active_self());
  EXPECT_FALSE(g.Controllerbtn->active_self());
  EXPECT_FALSE(camera_on());
  EXPECT_FALSE(g.FadePanel->active_self()) << "no fade";
  frames(1);
  EXPECT_EQ(engine_->find(level_path("CowTrigger")), nullptr) << "the crossing plays once";
  // 7.3 s is 438 frames. One has run already, so 436 more make 437, and the single frame after the
  // check is the 438th.
  frames(436);  // 7.3 s after the entry, less one frame
  EXPECT_TRUE(g.L2CAnim->active_self());
  frames(1);
  EXPECT_FALSE(g.L2CAnim->active_self());
  EXPECT_TRUE(g.Controllerbtn->active_self());
  EXPECT_TRUE(camera_on());
  // The crossing releases the brake to 0, unlike the 0.01 that leaving an end volume gives.
  EXPECT_FLOAT_EQ(body().drag, 0.0f);
  EXPECT_TRUE(vehicle().active_self());
}

TEST_F(CargoFlowTest, DoorVolumesOpenTheCurrentLevelsDoorWhateverTheirDigits) {
  start_level(3);
  GamePlay& g = gameplay();
  // The tag names door 6, yet on level index 3 the door at index 3 opens and the one at index 5
  // stays shut.
  enter(loose_volume("StrayDoor", "L6DoorTrigger"));
  EXPECT_TRUE(g.DoorTrig[3]->get_component<hl::Animator>()->enabled());
  EXPECT_FALSE(g.DoorTrig[5]->get_component<hl::Animator>()->enabled());
  seconds(2);
  EXPECT_TRUE(vehicle().active_self()) << "a door changes nothing else";
}

TEST_F(CargoFlowTest, AFailureVolumeGoesOffAndFailsTheLevelAtOnce) {
  start_level(3);
  GamePlay& g = gameplay();
  enter("Tracks");
  EXPECT_FALSE(find(level_path("Tracks")).active_self());
  EXPECT_FALSE(g.levels[3]->active_self());
  EXPECT_FALSE(vehicle().active_self());
  EXPECT_TRUE(g.LoadPan->active_self());
  // The failure panel replaces the loading panel on frame 300, five seconds after the contact.
  frames(299);
  EXPECT_FALSE(g.LvlFailPan->active_self());
  frames(1);
  EXPECT_TRUE(g.LvlFailPan->active_self());
  EXPECT_FALSE(g.LoadPan->active_self());
  EXPECT_FALSE(has("TotalCash"));
  EXPECT_FALSE(has("UnlockLevel3"));
}

TEST_F(CargoFlowTest, VolumesOfOtherTagsAndModesAreIgnored) {
  start_level(0);
  GamePlay& g = gameplay();
  // Near misses of real tags, such as a lower-case l1 beside the end tag L1, so matching has to be
  // exact.
  for (const char* tag : {"L2 finsh", "l1", "Untagged", "L10", "Player1"}) {
    enter(loose_volume(std::string("Stray ") + tag, tag));
    // Two seconds outlast the one-second fade of an end routine, so a wrongly started one would be
    // seen.
    seconds(2);
    EXPECT_TRUE(vehicle().active_self()) << tag;
    EXPECT_TRUE(g.Controllerbtn->active_self()) << tag;
    EXPECT_FLOAT_EQ(body().drag, 0.05f) << tag;
  }
  EXPECT_EQ(hl::Log::error_count(), 0u);
}

TEST_F(CargoFlowTest, AnEndVolumeWithoutAParentIsASceneFaultThatStopsOnlyItsRoutine) {
  start_level(0);
  // The end routine switches off the parent of the volume, which a root object does not have.
  enter(loose_volume("LooseEnd", "L1"));
  EXPECT_TRUE(hl::Log::contains("'LooseEnd' has no parent object"));
  // Level 0 completes 7.3 s after a valid entry, so by 15 s a surviving routine would have paid.
  seconds(15);
  EXPECT_FALSE(has("TotalCash"));
  // The game goes on: the real end volume still completes the level.
  enter("EndPoint/EndTrigger");
  seconds(8);
  // A single payment of 1000 also confirms that the stray volume paid nothing.
  EXPECT_EQ(store_->get_int("TotalCash"), 1000);
}

TEST_F(CargoFlowTest, ALevelNumberOutsideTheSceneIsLoggedNotUndefined) {
  // The nearest values on either side of the valid range, 0 to 9.
  for (int n : {10, -1}) {
    // Without this, the messages from the first value would satisfy the checks for the second.
    hl::Log::clear();
    start_level(n);
    EXPECT_TRUE(hl::Log::contains("GamePlay.start")) << n;
    EXPECT_TRUE(hl::Log::contains("index out of range")) << n;
    frames(10);
  }
}

TEST_F(CargoFlowTest, CompletionPaysEachTimeAndTheBalanceDoesNotWrap) {
  // Only 10 below the largest 32-bit value, so adding 1000 must stop at the maximum and not turn
  // negative.
  store_->set_int("TotalCash", std::numeric_limits<std::int32_t>::max() - 10);
  start_level(0);
  // Calls the completion step directly, without playing the end sequence first.
  gameplay().dely2();
  EXPECT_EQ(store_->get_int("TotalCash"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(store_->get_int("UnlockLevel0"), 1);

  store_->set_int("TotalCash", 250);
  start_level(6);
  gameplay().dely2();
  start_level(6);
  gameplay().dely2();
  // 250 plus two payments of 1000: finishing a level already unlocked pays again.
  EXPECT_EQ(store_->get_int("TotalCash"), 2250);
  EXPECT_EQ(store_->get_int("UnlockLevel6"), 1);
}

// Frames from entering the end volume to the completion step and to the level-complete panel,
// against the design's times; each wait may end up to one frame late at 60 frames a second.
TEST_F(CargoFlowTest, EndSequencesReachCompletionAndThePanelOnTime) {
  // Seconds from the entry to the payment and to the panel, and the number of waits before the
  // payment. The panel is due five seconds after the payment in every row.
  struct Row {
    double to_completion, to_panel;
    int waits_to_completion;
  } rows[] = {{7.3, 12.3, 3}, {13.8, 18.8, 4},   {9, 14, 4},  {12.59, 17.59, 4}, {11.02, 16.02, 4},
              {24, 29, 4},    {16.06, 21.06, 4}, {22, 27, 4}, {16.06, 21.06, 4}, {18.04, 23.04, 4}};
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    // Payment is recognised by a balance of exactly 1000, so the sum from the previous level has
    // to go.
    store_->set_int("TotalCash", 0);
    // Pairs levels and vehicles the other way round from the start test: level 0 gets vehicle 3,
    // level 3 gets vehicle 0.
    start_level(n, 3 - n % 4);
    GamePlay& g = gameplay();
    enter("EndPoint/EndTrigger");
    int completed = -1, panel = -1;
    // The 40 s limit exceeds the longest sequence, 29 s. A step never reached leaves -1, which
    // fails the lower bounds.
    for (int f = 1; f <= 40 * 60 && panel < 0; ++f) {
      frames(1);
      if (completed < 0 && store_->get_int("TotalCash") == 1000) completed = f;
      if (panel < 0 && g.LevelEndPanel->active_self()) panel = f;
    }
    const Row& r = rows[n];
    // Two more waits lie between the payment and the panel, and each can add a frame.
    const int waits_to_panel = r.waits_to_completion + 2;
    // For level 0 the payment is due at frame 438 and may come as late as 441; the panel is due at
    // 738 and may come as late as 743.
    EXPECT_GE(completed, std::lround(r.to_completion * 60));
    EXPECT_LE(completed, std::lround(r.to_completion * 60) + r.waits_to_completion);
    EXPECT_GE(panel, std::lround(r.to_panel * 60));
    EXPECT_LE(panel, std::lround(r.to_panel * 60) + waits_to_panel);
    std::printf("level %d: completion at %.4f s (design %.2f), panel at %.4f s (design %.2f)\n", n,
                completed / 60.0, r.to_completion, panel / 60.0, r.to_panel);
    // The end state.
    EXPECT_EQ(store_->get_int("UnlockLevel" + std::to_string(n)), 1);
    EXPECT_FALSE(vehicle().active_self());
    EXPECT_FALSE(g.levels[n]->active_self());
    EXPECT_TRUE(camera_on());
    EXPECT_FALSE(g.LoadPan->active_self());
  }
}

TEST_F(CargoFlowTest, HeldGameTimeLengthensAFlowByExactlyTheTimeHeld) {
  start_level(2);
  GamePlay& g = gameplay();
  enter("EndPoint/EndTrigger");
  seconds(3);
  engine_->set_time_scale(0.0f);  // an interstitial holding game time for 10 s mid-scene
  seconds(10);
  EXPECT_FALSE(has("TotalCash"));
  engine_->set_time_scale(1.0f);
  seconds(6);
  EXPECT_EQ(store_->get_int("TotalCash"), 1000) << "9 s of game time after the entry";
  seconds(2);
  engine_->set_time_scale(0.0f);  // and again inside the completion's panel flow
  seconds(10);
  engine_->set_time_scale(1.0f);
  // With the two seconds before the hold this makes 299 frames since the payment, one short of the
  // five seconds. Two more frames cross the mark.
  seconds(2.98);
  EXPECT_FALSE(g.LevelEndPanel->active_self());
  frames(2);
  EXPECT_TRUE(g.LevelEndPanel->active_self());
}

}  // namespace

namespace {

// A key held down drives only as a touch player could: through the pause's wait and pause panels,
// a completion's fade and closing scene and panel, and a failure's wait and failure panels, it
// gives no throttle, and once the level plays on again it drives again.
TEST_F(CargoFlowTest, AHeldKeyGivesNoThrottleUnderThePanels) {
  auto input = std::make_shared<hl::DrivingInput>();
  auto driving = hl::attach_driving(*engine_, input);
  // Returns the highest throttle seen, so a single frame of drive anywhere in the span breaks a
  // check for zero.
  auto throttle_through = [&](int frames_to_play) {
    float most = 0.0f;
    for (int f = 0; f < frames_to_play; ++f) {
      frames(1);
      most = std::max(most, input->throttle());
    }
    return most;
  };
  start_level(2);
  GamePlay& g = gameplay();
  input->set_key(hl::DriveKey::accelerate, true);
  frames(1);
  // Without proof that the key drives in normal play, the zeros below would show nothing.
  ASSERT_EQ(input->throttle(), 1.0f);

  SCOPED_TRACE("the pause");
  g.dely();
  EXPECT_EQ(throttle_through(6 * 60 + 1), 0.0f);
  ASSERT_TRUE(g.PausePanel->active_self());
  EXPECT_EQ(throttle_through(60), 0.0f);
  g.Resumebtn();
  frames(1);
  EXPECT_EQ(input->throttle(), 1.0f);

  SCOPED_TRACE("a completion");
  enter("EndPoint/EndTrigger");
  // 15 s runs past the panel of this level, due at 14 s, so fade, closing scene and panel are all
  // covered.
  EXPECT_EQ(throttle_through(15 * 60), 0.0f);
  EXPECT_TRUE(g.LevelEndPanel->active_self());

  SCOPED_TRACE("a failure");
  // A new scene is loaded here, so the game flow is looked up afresh below and g is not used
  // again.
  start_level(3);
  frames(1);
  ASSERT_EQ(input->throttle(), 1.0f);
  enter("Tracks");
  // The failure panel comes after five seconds, which leaves one second of the span with it on
  // screen.
  EXPECT_EQ(throttle_through(6 * 60), 0.0f);
  EXPECT_TRUE(gameplay().LvlFailPan->active_self());
  // The level again, from the failure panel: the key still held drives it.
  start_level(3);
  frames(1);
  // The key was pressed once and never released, so the drive returns without a new press.
  EXPECT_EQ(input->throttle(), 1.0f);
}

}  // namespace
