// The shipped mode-2 scene "Gameplay": what the level controller and the vehicle's routing index
// is there, the volumes each level needs carry their tags, the keyframed scenes last as long as
// the waits that cover them, what the levels switch on starts switched off, and the course of
// each level lies on its road. What each button runs is in gameplay_flow_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <set>
#include <vector>

#include "mode2/Timer.h"
#include "mode2_fixture.h"

namespace haulage::test {
namespace {

// Indexed by level number, so level 2 ends at "L3finsh". The uneven spacing matters: tags are
// matched exactly, and a near spelling such as "L1 finish" routes nowhere.
const char* const kFinishTags[] = {"L1 finsh", "L2 finsh", "L3finsh", "L4finsh"};
const std::set<std::string> kRoutingTags = {"chek",      "L1 finsh", "fail",     "L2 finsh",
                                            "L2 flower", "L3finsh",  "postruck", "L4finsh"};

// Lists an object before its children and includes the root itself, whether or not the objects are
// active.
void collect(hl::GameObject& o, std::vector<hl::GameObject*>& out) {
  out.push_back(&o);
  for (const auto& c : o.children()) collect(*c, out);
}
std::vector<hl::GameObject*> subtree(hl::GameObject& root) {
  std::vector<hl::GameObject*> out;
  collect(root, out);
  return out;
}
// Walks up the parents from `o`; an object counts as inside itself.
bool inside(const hl::GameObject& o, const hl::GameObject& root) {
  for (const hl::GameObject* p = &o; p; p = p->parent())
    if (p == &root) return true;
  return false;
}
// Trigger volumes of a level, by tag.
std::map<std::string, std::vector<hl::GameObject*>> volumes_of(hl::GameObject& level) {
  // Solid colliders are left out. Callers index the map with tags a level may lack, which yields
  // an empty list, so a count of zero needs no special case.
  std::map<std::string, std::vector<hl::GameObject*>> out;
  for (hl::GameObject* o : subtree(level))
    if (auto* c = o->get_component<hl::BoxCollider>(); c && c->is_trigger) out[o->tag()].push_back(o);
  return out;
}

// Loads the scene but steps no frame, so the start handlers have not run and the tests see objects
// as the scene file sets them up. A test that calls start_level instead would see the switches
// already changed.
class ShippedGameplay : public Mode2Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_error_, "");
    load_only();
  }
};

TEST_F(ShippedGameplay, IsInTheRealBuildListAndLoads) {
  hl::EngineConfig config;
  // The engine gets plain pointers to the store and the app, so both are declared before it and
  // destroyed after it.
  auto store = hl::make_memory_store();
  hl::HeadlessApp app;
  // From here the fixture's engine is null, so helpers that go through it, such as find() and
  // gameplay(), can't be used in this test.
  engine_.reset();  // one engine at a time
  config.assets_dir = HAULAGE_ASSETS_DIR;
  config.store = store.get();
  config.app = &app;
  hl::Engine engine(config);
  ASSERT_EQ(engine.load_settings().error(), "");
  const auto& list = engine.build_list();
  EXPECT_NE(std::find(list.begin(), list.end(), "Gameplay"), list.end());
  EXPECT_EQ(engine.load_scene_now("Gameplay").error(), "");
}

TEST_F(ShippedGameplay, ControllerArraysHoldEveryIndexedEntry) {
  Gameplay1& g = gameplay();
  const std::size_t levels = g.Levels.size();
  EXPECT_EQ(levels, 4u);
  struct Row {
    const char* name;
    hl::RefList<hl::GameObject>* list;
    std::size_t size;
  };
  // The first four lists need one entry per level, so adding a level means extending all of them.
  // The other sizes are fixed by the indexes the controller uses: Asset needs 22 entries to reach
  // Asset[21].
  const Row rows[] = {
      {"posstart", &g.posstart, levels}, {"posend", &g.posend, levels}, {"anim", &g.anim, levels},
      {"chkpoint", &g.chkpoint, levels}, {"Asset", &g.Asset, 22},       {"panels", &g.panels, 6},
      {"parking", &g.parking, 3},        {"aerow", &g.aerow, 2},        {"posfake", &g.posfake, 2},
      {"posorg", &g.posorg, 1},          {"partical", &g.partical, 2},  {"terian", &g.terian, 2}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.list->size(), r.size) << r.name;
    for (std::size_t i = 0; i < r.list->size(); ++i) {
      if (r.list == &g.panels && i == 4) continue;  // the one index no flow uses
      EXPECT_TRUE((*r.list)[static_cast<long long>(i)]) << r.name << "[" << i << "] is empty";
    }
  }
  ASSERT_GE(g.player.size(), 1u);
  EXPECT_TRUE(g.Horn);
  EXPECT_TRUE(g.Asset[0]->get_component<hl::Camera>()) << "Asset[0] carries the driving camera";
  // Per-level entries belong to their own level.
  for (std::size_t n = 0; n < levels; ++n) {
    auto i = static_cast<long long>(n);
    // An entry filed under the wrong level would still be non-empty and pass the loop above, yet
    // it would sit under a level that is switched off during play.
    for (auto* list : {&g.posstart, &g.posend, &g.anim, &g.chkpoint})
      EXPECT_TRUE(inside(*(*list)[i], *g.Levels[i])) << (*list)[i]->path() << " is not in level " << n;
  }
}

TEST_F(ShippedGameplay, VehicleCarriesBodyColliderRoutingAndController) {
  hl::GameObject& v = vehicle();
  EXPECT_TRUE(v.get_component<hl::RigidBody>());
  auto* c = v.get_component<hl::BoxCollider>();
  ASSERT_TRUE(c);
  // The vehicle is the solid side of each trigger contact; the volumes it enters are the triggers.
  EXPECT_FALSE(c->is_trigger);
  auto* p = v.get_component<Player1>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->gameplay1.get(), &gameplay());
  EXPECT_TRUE(v.get_component<hl::DrivingController>());
  // The first four children are switched by index, as the starts-off test below also reads them.
  EXPECT_GE(v.child_count(), 4);
}

TEST_F(ShippedGameplay, EachLevelHasCheckpointsFinishAndFailVolumes) {
  Gameplay1& g = gameplay();
  for (long long n = 0; n < static_cast<long long>(g.Levels.size()); ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    auto volumes = volumes_of(*g.Levels[n]);
    for (const auto& [tag, list] : volumes) EXPECT_TRUE(kRoutingTags.count(tag)) << "stray tag " << tag;
    ASSERT_GE(volumes["chek"].size(), 2u);
    for (hl::GameObject* cp : volumes["chek"]) {
      EXPECT_TRUE(inside(*cp, *g.chkpoint[n])) << cp->path();
      // A checkpoint is a pair of looks, the first child on and the second off, so the order of
      // the children matters.
      ASSERT_EQ(cp->child_count(), 2) << cp->path();
      EXPECT_TRUE(cp->child(0).active_self()) << cp->path();
      EXPECT_FALSE(cp->child(1).active_self()) << cp->path();
    }
    // Each level holds its own finish once and no other: level 0 must have one "L1 finsh" and none
    // of the other three.
    for (int other = 0; other < 4; ++other)
      EXPECT_EQ(volumes[kFinishTags[other]].size(), other == n ? 1u : 0u) << kFinishTags[other];
    EXPECT_GE(volumes["fail"].size(), 1u);
    EXPECT_EQ(volumes["L2 flower"].size(), n == 1 ? 1u : 0u);
    EXPECT_EQ(volumes["postruck"].size(), n == 3 ? 1u : 0u);
  }
}

TEST_F(ShippedGameplay, KeyframedScenesLastAsLongAsTheirWaits) {
  Gameplay1& g = gameplay();
  struct Row {
    hl::GameObject* scene;
    float seconds;
  };
  // The four openings come first, in level order, then five scenes kept in Asset. Changing a wait
  // means changing the keyframes and the number here together.
  const Row rows[] = {{g.anim[0].get(), 68},   {g.anim[1].get(), 62},   {g.anim[2].get(), 35},
                      {g.anim[3].get(), 55},   {g.Asset[3].get(), 33},  {g.Asset[7].get(), 52},
                      {g.Asset[13].get(), 29}, {g.Asset[16].get(), 35}, {g.Asset[6].get(), 24}};
  for (const Row& r : rows) {
    auto* a = r.scene->get_component_in_children<hl::Animator>();
    ASSERT_TRUE(a) << r.scene->path();
    EXPECT_FLOAT_EQ(a->length(), r.seconds) << r.scene->path();
    // A looping scene would begin again if it stayed on past its length.
    EXPECT_FALSE(a->loop) << r.scene->path();
  }
}

TEST_F(ShippedGameplay, WhatTheLevelSwitchesOnStartsOff) {
  Gameplay1& g = gameplay();
  std::vector<hl::GameObject*> off = {&vehicle(),        g.aerow[0].get(),    g.aerow[1].get(),
                                      g.terian[1].get(), g.partical[0].get(), g.partical[1].get()};
  // These indexes and those in the list of objects that start on cover Asset except for 9, which
  // is not checked here.
  for (int i : {1, 3, 6, 7, 10, 13, 16, 17, 18, 19, 21}) off.push_back(g.Asset[i].get());
  for (int i : {0, 1, 2, 3, 5}) off.push_back(g.panels[i].get());
  for (int i = 0; i < 4; ++i) off.push_back(&vehicle().child(i));
  for (auto* list : {&g.Levels, &g.chkpoint})
    for (auto& r : *list) off.push_back(r.get());
  for (hl::GameObject* o : off) EXPECT_FALSE(o->active_self()) << o->path() << " starts on";

  // What only gets switched off starts on, or switching it would show nothing.
  std::vector<hl::GameObject*> on = {g.Asset[0].get(), g.terian[0].get()};
  for (int i : {2, 4, 5, 8, 11, 12, 14, 15, 20}) on.push_back(g.Asset[i].get());
  // active_self reads an object's own flag, not its parents'. An opening can therefore be on
  // inside a level that is off, and it shows as soon as the level is switched on.
  for (auto* list : {&g.parking, &g.anim})
    for (auto& r : *list) on.push_back(r.get());
  for (hl::GameObject* o : on) EXPECT_TRUE(o->active_self()) << o->path() << " starts off";
  // The camera's object is on while the camera component is disabled, so the two states are
  // checked separately.
  EXPECT_FALSE(g.driving_camera().enabled());
}

TEST_F(ShippedGameplay, EachLevelHasItsOwnCountdown) {
  Gameplay1& g = gameplay();
  for (long long n = 0; n < 4; ++n) {
    // The countdown hangs under the level's course, which starts off, so it comes on together with
    // the checkpoints.
    Timer* t = g.chkpoint[n]->get_component_in_children<Timer>();
    ASSERT_TRUE(t) << "level " << n;
    EXPECT_TRUE(t->timerText) << "level " << n;
    EXPECT_GT(t->timeValue, 0.0f);
  }
}

// Footprint test on the ground plane: is `p` on one of the boxes under `road`?
bool on_road(hl::GameObject& road, glm::vec3 p) {
  for (hl::GameObject* seg : subtree(road)) {
    auto* s = seg->get_component<hl::Shape>();
    if (!s) continue;
    // Turning the offset back by the segment's rotation lets a slanted road box be tested as an
    // upright one. Height is ignored; a box 10 wide covers local x from -5 to 5.
    glm::vec3 local = glm::inverse(seg->rotation()) * (p - seg->position());
    if (std::abs(local.x) <= s->size.x / 2 && std::abs(local.z) <= s->size.z / 2) return true;
  }
  return false;
}

TEST_F(ShippedGameplay, EachCourseLiesOnItsRoadAndFailVolumesBesideIt) {
  Gameplay1& g = gameplay();
  for (long long n = 0; n < 4; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    hl::GameObject* road = g.Levels[n]->find_child("Road");
    ASSERT_TRUE(road);
    // Collects the points that must lie on the road: start and end for each level, extra positions
    // for levels 1 and 3, then each volume not tagged "fail".
    std::vector<hl::GameObject*> must = {g.posstart[n].get(), g.posend[n].get()};
    if (n == 1) must.insert(must.end(), {g.posfake[0].get(), g.posorg[0].get()});
    if (n == 3) must.push_back(g.posfake[1].get());
    for (const auto& [tag, list] : volumes_of(*g.Levels[n])) {
      for (hl::GameObject* v : list) {
        if (tag == "fail") {
          // Beside the road with a fair verge: nowhere within 5 m of its long sides is paved,
          // and the road lies within 15 m of one of them.
          const float half = v->get_component<hl::BoxCollider>()->size.x / 2;
          const float half_long = v->get_component<hl::BoxCollider>()->size.z / 2;
          // Takes offsets in the volume's own directions, so the samples follow a volume that is
          // turned to run along a bend.
          auto paved_at = [&](float across, float ahead) {
            return on_road(*road, v->position() + v->rotation() * glm::vec3(across, 0, ahead));
          };
          bool near = false;
          for (float ahead : {-half_long, 0.0f, half_long}) {
            // Samples every metre across the volume and 5 m past both sides, at its two ends and
            // its middle. A volume 4 wide is probed from -7 to 7, which is 15 points per row.
            for (float across = -half - 5; across <= half + 5; across += 1.0f)
              EXPECT_FALSE(paved_at(across, ahead)) << v->path() << " is less than 5 m from the road";
            // One hit among six points is enough, each exactly 15 m out from a long side; a road
            // that lies between the 5 m verge and those points without reaching them is not
            // noticed.
            near = near || paved_at(half + 15, ahead) || paved_at(-half - 15, ahead);
          }
          EXPECT_TRUE(near) << v->path() << " is far from the road";
        } else {
          must.push_back(v);
        }
      }
    }
    // Only the centre of each object is tested, so a wide volume may overhang the edge of the
    // road.
    for (hl::GameObject* o : must)
      EXPECT_TRUE(on_road(*road, o->position())) << o->path() << " is off the road";
  }
}

}  // namespace
}  // namespace haulage::test
