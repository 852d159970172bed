// Cross-checks of the shipped cargo scene that would otherwise only fail at play time: array
// lengths, vehicle children, volumes and their parents, doors, closing scenes that fit their
// waits, drivable routes, the city template and the panels' buttons.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "cargo/TrafficScript.h"
#include "cargo_fixture.h"

namespace {

using haulage::GamePlay;
using haulage::PlayerScript;

// Levels are indexed from 0 in this file while their tags count from 1, so index 3 is the level
// whose tags start with L4.
constexpr int kLevels = 10;
// HAULAGE_ASSETS_DIR has to be defined by the build. The fixture gets this path, and two tests
// also open the JSON files in its scenes folder directly.
const std::filesystem::path kAssets = HAULAGE_ASSETS_DIR;

// What each level holds, by level number: the end tag, the other tags met along the drive in
// route order, and the failure tags beside the route.
struct LevelLayout {
  // Must be carried by exactly one volume of the level, and is also the last entry of `along`.
  const char* end;
  std::vector<std::string> along;  // in the order the drive meets them, the end volume last
  // A tag listed once here may be carried by several volumes.
  std::vector<std::string> failures;
  const char* door;  // the door volume's tag, or null when no volume opens the level's door
  // Length in seconds that the Animators of the closing scene must match to within a millisecond,
  // so the decimals matter.
  double closing_scene_seconds;
};

// Row n describes level index n. The tests index this table up to kLevels without a bounds check,
// so adding a level means adding a row here, in the same position as in the scene's arrays.
const std::vector<LevelLayout> kLayouts = {
    {"L1", {"L1"}, {}, nullptr, 6.3},
    {"L21", {"L22", "L23", "L2Cow", "L2", "L21"}, {"L2Water"}, "L2", 9.3},
    {"L3", {"L3"}, {"L3Water", "L3Space"}, nullptr, 5.0},
    {"L4Loader", {"L4DoorOpen", "L4Loader"}, {"L4T"}, "L4DoorOpen", 8.59},
    {"L5Unloader", {"L5Door", "L5Unloader"}, {"L5Water"}, "L5Door", 7.02},
    {"L6EndTrigger", {"L6DoorTrigger", "L6EndTrigger"}, {"L6WaterTrigger"}, "L6DoorTrigger", 20.0},
    {"L7EndTrigger", {"L7DoorTrigger", "L7EndTrigger"}, {}, "L7DoorTrigger", 12.06},
    {"L8EndTrigger", {"L8DoorTrigger", "L8EndTrigger"}, {}, "L8DoorTrigger", 18.0},
    {"L9EndTrigger", {"L9DoorTrigger", "L9EndTrigger"}, {}, "L9DoorTrigger", 12.06},
    {"L10EndTrigger", {"GeneratorTrigger", "L10DoorTrigger", "L10EndTrigger"}, {}, "L10DoorTrigger", 14.04},
};

// Repeats the `end` column of kLayouts as a set for quick lookup. A change to an end tag there has
// to be made here too, or the parent check below skips that volume.
const std::set<std::string> kEndTags{"L1",           "L21",          "L3",           "L4Loader",
                                     "L5Unloader",   "L6EndTrigger", "L7EndTrigger", "L8EndTrigger",
                                     "L9EndTrigger", "L10EndTrigger"};

// Visits the root first, then its descendants depth first. Active state is not consulted, which
// matters because the levels are still switched off when these tests look into them.
void walk(hl::GameObject& o, const std::function<void(hl::GameObject&)>& fn) {
  fn(o);
  for (const auto& c : o.children()) walk(*c, fn);
}

// Disabled triggers are returned as well, so that a test can report them. The pointers do not own
// the objects and hold only while the scene stays loaded.
std::vector<hl::GameObject*> volumes_under(hl::GameObject& root) {
  std::vector<hl::GameObject*> out;
  walk(root, [&](hl::GameObject& o) {
    if (auto* c = o.get_component<hl::BoxCollider>(); c && c->is_trigger) out.push_back(&o);
  });
  return out;
}

// Ground-plane rectangle covered by a box of `size` centred at local `center` of `o`.
struct Rect {
  // World x and z bounds. Points are passed as glm::vec2, whose y component carries the world z.
  float x0, z0, x1, z1;
  // Edges count as inside. A positive margin pushes all four sides outwards, which is how the
  // route test gives a point the width of a vehicle.
  [[nodiscard]] bool contains(glm::vec2 p, float margin = 0.0f) const {
    return p.x >= x0 - margin && p.x <= x1 + margin && p.y >= z0 - margin && p.y <= z1 + margin;
  }
  // Zero for a point inside. For a rectangle with x 0 to 10 and z 0 to 4, the point (13, 8) gives
  // dx = 3 and dz = 4, so the distance is 5.
  [[nodiscard]] float distance(glm::vec2 p) const {
    float dx = std::max({x0 - p.x, 0.0f, p.x - x1});
    float dz = std::max({z0 - p.y, 0.0f, p.y - z1});
    return std::hypot(dx, dz);
  }
  // Gap between the nearest edges or corners, and zero when the rectangles touch or overlap.
  [[nodiscard]] float distance(const Rect& o) const {
    float dx = std::max({x0 - o.x1, 0.0f, o.x0 - x1});
    float dz = std::max({z0 - o.z1, 0.0f, o.z0 - z1});
    return std::hypot(dx, dz);
  }
};

// Transforms the four ground corners to world space and takes their axis-aligned bounds. A box
// turned off the axes therefore gets a rectangle larger than itself: 2 by 2 turned by 45 degrees
// covers about 2.83 by 2.83.
Rect footprint(const hl::GameObject& o, glm::vec3 center, glm::vec3 size) {
  glm::mat4 m = o.world_matrix();
  // Starts inside out, so that the first corner replaces all four bounds.
  Rect r{1e9f, 1e9f, -1e9f, -1e9f};
  for (float sx : {-0.5f, 0.5f})
    for (float sz : {-0.5f, 0.5f}) {
      glm::vec4 p = m * glm::vec4(center + glm::vec3(sx * size.x, 0.0f, sz * size.z), 1.0f);
      r = {std::min(r.x0, p.x), std::min(r.z0, p.z), std::max(r.x1, p.x), std::max(r.z1, p.z)};
    }
  return r;
}
Rect footprint(const hl::BoxCollider& c) { return footprint(c.object(), c.center, c.size); }
// A shape has no centre offset here: its box is taken as centred on the object's own origin.
Rect footprint(const hl::Shape& s) { return footprint(s.object(), glm::vec3(0.0f), s.size); }

// Accepts a null root and returns an empty list, so the result of find_child can be passed
// straight in for a group that a level may lack.
std::vector<Rect> shapes_under(hl::GameObject* root, hl::ShapeKind kind) {
  std::vector<Rect> out;
  if (!root) return out;
  walk(*root, [&](hl::GameObject& o) {
    if (auto* s = o.get_component<hl::Shape>(); s && s->kind == kind) out.push_back(footprint(*s));
  });
  return out;
}

glm::vec2 ground(glm::vec3 p) { return {p.x, p.z}; }

// A level's drive: the polyline of its "Route" markers.
struct Route {
  std::vector<glm::vec2> points;
  // Gives 0 for a route with fewer than two points.
  [[nodiscard]] float length() const {
    float n = 0;
    for (std::size_t i = 1; i < points.size(); ++i) n += glm::distance(points[i - 1], points[i]);
    return n;
  }
  // Distance along the route of the nearest point, and the distance to it.
  [[nodiscard]] std::pair<float, float> project(glm::vec2 p) const {
    // Projects p onto each leg, clamped to the leg's ends, and keeps the nearest. With the route
    // (0,0), (0,10), (10,10) and p = (4,12), the first leg clamps to its end at distance 4.47; the
    // second gives t = 0.4 at distance 2, so the result is {14, 2}. On a tie the earlier leg wins.
    // Consecutive points must differ, because the squared leg length is a divisor.
    float best = 1e9f, along = 0, walked = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      glm::vec2 a = points[i - 1], b = points[i];
      float len = glm::distance(a, b);
      float t = std::clamp(glm::dot(p - a, b - a) / (len * len), 0.0f, 1.0f);
      float d = glm::distance(p, a + t * (b - a));
      if (d < best) best = d, along = walked + t * len;
      walked += len;
    }
    return {along, best};
  }
  // Covers each leg from end to end with points at most `step` apart. A leg of 7.5 with step 2 is
  // cut into ceil(3.75) = 4 parts, giving 5 points 1.875 apart. Inner corners appear twice, which
  // does no harm to checks made point by point. Legs must have a length above zero, since n
  // divides.
  [[nodiscard]] std::vector<glm::vec2> samples(float step) const {
    std::vector<glm::vec2> out;
    for (std::size_t i = 1; i < points.size(); ++i) {
      glm::vec2 a = points[i - 1], b = points[i];
      int n = static_cast<int>(std::ceil(glm::distance(a, b) / step));
      for (int k = 0; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<float>(k) / n));
    }
    return out;
  }
};

// Loads the gameplay scene anew for each test, so changes made by one test cannot reach another.
// The helpers turn its objects into ground-plane data: the route, the road rectangles and the
// obstacle rectangles of a level.
class CargoSceneTest : public haulage::test::CargoTest {
 protected:
  CargoSceneTest() : CargoTest(kAssets) {}
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a loaded
    // scene.
    ASSERT_EQ(settings_error_, "");
    // The spelling is that of the scene's file, GamePlaySecne.json, and has to stay in step with
    // it.
    auto loaded = engine_->load_scene_now("GamePlaySecne");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  GamePlay& gp() { return gameplay(); }
  hl::GameObject& level(int n) { return *gp().levels[n]; }
  // The order of the markers among their siblings is the order of the drive. Without a "Route"
  // child the result is empty, which the drivable route test rejects by asking for at least two
  // points.
  Route route(int n) {
    Route r;
    hl::GameObject* markers = level(n).find_child("Route");
    if (!markers) return r;
    for (const auto& p : markers->children()) r.points.push_back(ground(p->position()));
    return r;
  }
  // City roads plus the level's own. A level without a "Roads" child simply adds none.
  std::vector<Rect> roads(int n) {
    auto r = shapes_under(find("Templates/City").find_child("Roads"), hl::ShapeKind::plane);
    auto own = shapes_under(level(n).find_child("Roads"), hl::ShapeKind::plane);
    r.insert(r.end(), own.begin(), own.end());
    return r;
  }
  // What stands beside the roads, by its colliders.
  std::vector<Rect> obstacles(int n) {
    // All five groups must exist, since each is dereferenced by the walk. Triggers are left out
    // because a vehicle passes through them.
    std::vector<Rect> r;
    hl::GameObject& city = find("Templates/City");
    for (hl::GameObject* root :
         {city.find_child("Buildings"), city.find_child("StreetLights"), city.find_child("Trees"),
          city.find_child("Parked"), level(n).find_child("Site")})
      walk(*root, [&](hl::GameObject& o) {
        if (auto* c = o.get_component<hl::BoxCollider>(); c && !c->is_trigger) r.push_back(footprint(*c));
      });
    return r;
  }
};

TEST_F(CargoSceneTest, EveryPerLevelArrayHasTenEntriesAndEveryReferenceIsSet) {
  GamePlay& g = gp();
  for (auto* list : {&g.pos, &g.levels, &g.LvlEndAnim, &g.DoorTrig, &g.UnloadItem}) {
    ASSERT_EQ(list->size(), static_cast<std::size_t>(kLevels)) << list->items().front().label();
    for (const auto& r : *list) EXPECT_TRUE(r) << r.label();
  }
  ASSERT_GE(g.DropPoint.size(), 9u);
  for (const auto& r : g.DropPoint) EXPECT_TRUE(r);
  for (auto* r :
       {&g.LvlFailPan, &g.LevelEndPanel, &g.VehicleCam, &g.City, &g.SpeedBtnPanel, &g.FadePanelLoading,
        &g.Controllerbtn, &g.SettingPanel, &g.PausePanel, &g.HandleHigh, &g.HandleLow, &g.FadePanelUnload,
        &g.FadePanel, &g.L2CAnim, &g.CamAnimLoad, &g.generator, &g.LoadPan})
    EXPECT_TRUE(*r) << r->label();
  EXPECT_TRUE(g.Gameaudio);
  EXPECT_NE(g.VehicleCam->get_component<hl::Camera>(), nullptr);
  // Distinct objects where the flows switch them independently.
  std::set<hl::GameObject*> levels, ends;
  // Sets collapse repeated pointers, so two slots that refer to the same object would bring the
  // count down to 9.
  for (const auto& r : g.levels) levels.insert(r.get());
  for (const auto& r : g.LvlEndAnim) ends.insert(r.get());
  EXPECT_EQ(levels.size(), 10u);
  EXPECT_EQ(ends.size(), 10u);
}

TEST_F(CargoSceneTest, NothingOfALevelShowsBeforeTheSceneStarts) {
  GamePlay& g = gp();
  for (int n = 0; n < kLevels; ++n) {
    EXPECT_FALSE(g.levels[n]->active_self()) << n;
    EXPECT_FALSE(g.LvlEndAnim[n]->active_self()) << n;
    EXPECT_FALSE(g.UnloadItem[n]->active_self()) << n;
  }
  for (const auto& p : g.player) EXPECT_FALSE(p->active_self()) << p->name();
  for (auto* r : {&g.LvlFailPan, &g.LevelEndPanel, &g.FadePanelLoading, &g.SettingPanel, &g.PausePanel,
                  &g.FadePanelUnload, &g.FadePanel, &g.L2CAnim, &g.CamAnimLoad, &g.LoadPan, &g.HandleLow})
    EXPECT_FALSE((*r)->active_self()) << r->label();
  // With HandleLow hidden above, this is the lever's low position, and it has to agree with the
  // kLowSpeed that the vehicles start with.
  EXPECT_TRUE(g.HandleHigh->active_self());
  EXPECT_TRUE(g.Controllerbtn->active_self());
  EXPECT_TRUE(g.generator->active_self());
  // The city is a template: inactive where it stands, copied at the start.
  EXPECT_FALSE(g.City->active_in_hierarchy());
  // The object's own flag is on and the inactivity comes from an ancestor, so a copy placed under
  // an active parent shows without being switched on.
  EXPECT_TRUE(g.City->active_self());
}

TEST_F(CargoSceneTest, EveryVehicleCarriesWhatTheRoutingAndTheControlsUse) {
  GamePlay& g = gp();
  for (const auto& ref : g.player) {
    hl::GameObject& v = *ref;
    SCOPED_TRACE(v.name());
    EXPECT_TRUE(v.compare_tag("Player1") || v.compare_tag("Player2")) << v.tag();
    ASSERT_NE(v.get_component<hl::DrivingController>(), nullptr);
    EXPECT_FLOAT_EQ(v.get_component<hl::DrivingController>()->max_speed, GamePlay::kLowSpeed)
        << "the lever starts low: HandleHigh shown";
    ASSERT_NE(v.get_component<hl::RigidBody>(), nullptr);
    auto* col = v.get_component<hl::BoxCollider>();
    ASSERT_NE(col, nullptr);
    EXPECT_FALSE(col->is_trigger);
    auto* script = v.get_component<PlayerScript>();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->gameplay.get(), &g);
    // Children are addressed by index, 0 to 10, so their order under the vehicle is part of the
    // contract. The fatal check guards the indexing that follows.
    ASSERT_GE(v.child_count(), 11);
    for (int i = 0; i <= 10; ++i) EXPECT_FALSE(v.child(i).active_self()) << "child " << i;
    // Child 0 is itself inactive, so neither of its two children shows yet. Once it is switched
    // on, the first shows and the second stays hidden.
    ASSERT_EQ(v.child(0).child_count(), 2);
    EXPECT_TRUE(v.child(0).child(0).active_self());
    EXPECT_FALSE(v.child(0).child(1).active_self());
  }
}

// Both garages offer a vehicle for every one the levels drive, and show it as the level does: the
// same model, paint and size at the same position.
TEST_F(CargoSceneTest, ThereIsAVehicleForEveryPositionOfTheGarageThatLooksAsItDrives) {
  // Pairs each garage scene with the component type whose Vehicle array lists the objects on
  // offer.
  for (const auto& [file, script_name] :
       {std::pair{"MainMenu.json", "Garage"}, std::pair{"GarageM1.json", "GarageM1"}}) {
    SCOPED_TRACE(file);
    const std::string script = script_name;  // a lambda may not take a structured binding in C++20
    std::ifstream in(kAssets / "scenes" / file);
    ASSERT_TRUE(in) << "the scene is missing";
    auto j = nlohmann::json::parse(in);
    // Both are filled by one pass over the JSON tree. Entries of Vehicle are full object paths
    // joined with slashes, so the keys of `models` must be built in the same form to match.
    std::vector<std::string> offered;
    std::map<std::string, nlohmann::json> models;  // object path -> its Model component
    const std::string garage = script;  // clang 14 takes no structured binding into a lambda
    std::function<void(const nlohmann::json&, const std::string&)> look = [&](const nlohmann::json& o,
                                                                              const std::string& parent) {
      std::string path =
          parent.empty() ? o.at("name").get<std::string>() : parent + "/" + o.at("name").get<std::string>();
      for (const auto& c : o.value("components", nlohmann::json::array())) {
        if (c.value("type", "") == garage) offered = c.at("Vehicle").get<std::vector<std::string>>();
        if (c.value("type", "") == "Model") models[path] = c;
      }
      for (const auto& ch : o.value("children", nlohmann::json::array())) look(ch, path);
    };
    for (const auto& o : j.at("objects")) look(o, "");
    // The comparison below pairs offered[i] with player[i], so the order of the two lists matters
    // as well as their length.
    ASSERT_EQ(offered.size(), gp().player.size());
    EXPECT_GE(offered.size(), 4u);
    for (std::size_t i = 0; i < offered.size(); ++i) {
      SCOPED_TRACE(offered[i]);
      auto* driven = gp().player[i]->get_component<hl::Model>();
      ASSERT_NE(driven, nullptr);
      // Tested before the lookup, because operator[] on the map would insert an empty value for an
      // unknown path.
      ASSERT_TRUE(models.count(offered[i])) << "shown without a model";
      const nlohmann::json& shown = models[offered[i]];
      EXPECT_EQ(shown.at("kind").get<std::string>(), hl::enum_name(driven->kind));
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(shown.at("size")[k].get<float>(), driven->size[k]);
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(shown.at("color")[k].get<float>(), driven->color[k]);
    }
  }
}

TEST_F(CargoSceneTest, EachLevelHoldsExactlyItsVolumesAndEndVolumesHaveTheirOwnParent) {
  for (int n = 0; n < kLevels; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    const LevelLayout& want = kLayouts[n];
    // Multisets keep repeats, which the count of the end tag at the bottom of the loop needs.
    std::multiset<std::string> tags, expected(want.along.begin(), want.along.end());
    for (const auto& f : want.failures) expected.insert(f);
    for (hl::GameObject* v : volumes_under(level(n))) {
      tags.insert(v->tag());
      auto* c = v->get_component<hl::BoxCollider>();
      EXPECT_TRUE(c->enabled());
      // Catches boxes that are flat or nearly so, which a vehicle could hardly enter.
      EXPECT_GT(c->size.x * c->size.y * c->size.z, 1.0f) << v->path();
      // Were the level itself the parent, switching that parent off on entry would take the whole
      // level with it.
      if (kEndTags.count(v->tag()) || v->compare_tag("GeneratorTrigger")) {
        ASSERT_NE(v->parent(), nullptr);
        EXPECT_NE(v->parent(), &level(n)) << v->path() << ": its parent is switched off when it is entered";
      }
    }
    // One volume per tag, except water that lies on both sides of a bridge.
    std::set<std::string> distinct(tags.begin(), tags.end());
    EXPECT_EQ(distinct, std::set<std::string>(expected.begin(), expected.end()));
    // Counted on the multiset, because the comparison of distinct tags would still pass with two
    // end volumes.
    EXPECT_EQ(tags.count(want.end), 1u);
  }
}

TEST_F(CargoSceneTest, EveryDoorHasAnOpeningAnimationThatWaitsForItsVolume) {
  for (int n = 0; n < kLevels; ++n) {
    hl::GameObject& door = *gp().DoorTrig[n];
    auto* a = door.get_component<hl::Animator>();
    ASSERT_NE(a, nullptr) << n;
    EXPECT_FALSE(a->enabled()) << n << ": a door opens only when its volume is entered";
    // The first and last keys are read below, which needs a list that is not empty.
    ASSERT_GE(a->keys.size(), 2u);
    EXPECT_GT(a->length(), 0.0f);
    // Compares the end points of the movement, so a door must finish more than one unit away from
    // where it began.
    EXPECT_GT(glm::distance(a->keys.front().position, a->keys.back().position), 1.0f) << n;
    // The first key is where the door stands, so nothing jumps when it opens.
    EXPECT_LT(glm::distance(a->keys.front().position, door.local_position), 1e-3f) << n;
  }
}

TEST_F(CargoSceneTest, ClosingScenesHaveTheirOwnCameraAndAnimationsThatFitTheirWaits) {
  // A fatal check inside the lambda leaves just the lambda, so one bad scene does not stop the
  // others from being checked.
  auto check = [](hl::GameObject& scene, double seconds) {
    SCOPED_TRACE(scene.path());
    auto* cam = scene.get_component_in_children<hl::Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->enabled());
    EXPECT_GT(cam->depth, 0) << "drawn over the vehicle camera";
    int animators = 0;
    walk(scene, [&](hl::GameObject& o) {
      if (auto* a = o.get_component<hl::Animator>()) {
        ++animators;
        EXPECT_TRUE(a->enabled());
        EXPECT_NEAR(a->length(), seconds, 1e-3) << o.path();
      }
    });
    // Without this, a scene with no Animator at all would pass the length check unnoticed.
    EXPECT_GE(animators, 1);
  };
  for (int n = 0; n < kLevels; ++n) check(*gp().LvlEndAnim[n], kLayouts[n].closing_scene_seconds);
  // These two scenes belong to no single row of kLayouts, so their lengths are given here.
  check(*gp().L2CAnim, 7.3);
  check(*gp().CamAnimLoad, 9.0);
}

TEST_F(CargoSceneTest, EveryLevelIsADrivableRouteFromItsStartPoseToItsEndVolume) {
  for (int n = 0; n < kLevels; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    const LevelLayout& want = kLayouts[n];
    Route r = route(n);
    ASSERT_GE(r.points.size(), 2u);
    // The start pose stands at the route's start, facing its first leg.
    hl::GameObject& start = *gp().pos[n];
    EXPECT_LT(glm::distance(ground(start.position()), r.points[0]), 1e-3f);
    glm::vec2 first = glm::normalize(r.points[1] - r.points[0]);
    // A dot product of 0.999 allows about 2.5 degrees of turn. The projected forward vector is not
    // normalised, so a pitched start pose lowers the value too.
    EXPECT_GT(glm::dot(ground(start.forward()), first), 0.999f);

    auto surface = roads(n);
    auto blocks = obstacles(n);
    std::vector<Rect> failures;
    std::map<std::string, float> along;
    for (hl::GameObject* v : volumes_under(level(n))) {
      auto* c = v->get_component<hl::BoxCollider>();
      if (std::find(want.failures.begin(), want.failures.end(), v->tag()) != want.failures.end()) {
        failures.push_back(footprint(*c));
        continue;
      }
      auto [d, off] = r.project(ground(v->position()));
      EXPECT_LT(off, 0.5f) << v->path() << " lies off the route";
      Rect f = footprint(*c);
      // The longer side is measured, so the check works for volumes lying along x or along z.
      EXPECT_GE(std::max(f.x1 - f.x0, f.z1 - f.z0), 12.0f) << v->path() << " does not span the road";
      along[v->tag()] = d;
    }
    // Distances must rise strictly in the listed order. A tag without a volume would read as 0
    // here; its absence is reported by the test of the level's volumes.
    for (std::size_t i = 1; i < want.along.size(); ++i)
      EXPECT_LT(along[want.along[i - 1]], along[want.along[i]])
          << want.along[i - 1] << " before " << want.along[i];
    EXPECT_GT(along[want.end], r.length() - 20.0f) << "the end volume ends the drive";

    const float half_width = 1.25f;  // of a vehicle
    // Steps of 1 are fine enough for the obstacles: grown by 1.25 on both sides, even a very thin
    // one is at least 2.5 across.
    for (glm::vec2 p : r.samples(1.0f)) {
      // The small margin absorbs rounding where two road planes meet edge to edge.
      EXPECT_TRUE(
          std::any_of(surface.begin(), surface.end(), [&](const Rect& q) { return q.contains(p, 0.01f); }))
          << "off the road at " << p.x << " " << p.y;
      // The margin turns the sampled line into a lane 2.5 wide. An obstacle whose near side is at
      // x = 5 already fails a sample at x = 3.75.
      for (const Rect& b : blocks)
        EXPECT_FALSE(b.contains(p, half_width)) << "through a building at " << p.x << " " << p.y;
      for (const Rect& f : failures)
        EXPECT_FALSE(f.contains(p, half_width)) << "through water at " << p.x << " " << p.y;
    }
    // Failure volumes lie beside a road, away from the end point.
    glm::vec2 end = ground(level(n).find_child("EndPoint")->position());
    // Both distances are measured from the volume's edge, not its centre, so a large volume has to
    // stand further off to pass the second check.
    for (const Rect& f : failures) {
      float nearest = 1e9f;
      for (const Rect& q : surface) nearest = std::min(nearest, q.distance(f));
      EXPECT_LT(nearest, 15.0f);
      EXPECT_GT(f.distance(end), 40.0f);
    }
    // A door on the route opens well before the vehicle reaches it; other doors stand aside.
    auto [gate_d, gate_off] = r.project(ground(gp().DoorTrig[n]->position()));
    // With the door's volume at 139 along the route, a gate at 150 passes and one at 149 does not.
    if (want.door) {
      EXPECT_LT(gate_off, 0.5f);
      EXPECT_GT(gate_d, along[want.door] + 10.0f);
      EXPECT_LT(gate_d, along[want.end]);
    } else {
      EXPECT_GT(gate_off, 7.0f) << "a door no volume opens must not block the road";
    }
  }
}

// The physics carries the vehicle on solid colliders only: the ground under every route must be
// solid at road level, and what stands beside the roads must be solid to drive around it.
TEST_F(CargoSceneTest, RoutesRunOnSolidGroundBetweenSolidBuildingsAndWaterShowsOnTheGround) {
  struct Solid {
    Rect area;
    // World height of the upper face. Half the local height is added as it stands, which fits
    // upright boxes without scaling.
    float top;
  };
  // Goes through all components, so an object with several box colliders contributes each one that
  // is enabled and solid.
  auto solids_under = [](hl::GameObject& root) {
    std::vector<Solid> out;
    walk(root, [&](hl::GameObject& o) {
      for (const auto& c : o.components())
        if (auto* b = dynamic_cast<hl::BoxCollider*>(c.get()); b && !b->is_trigger && b->enabled())
          out.push_back({footprint(*b), (o.world_matrix() * glm::vec4(b->center, 1.0f)).y + b->size.y / 2});
    });
    return out;
  };
  // Hides the function ground() for the rest of this test; the route samples are already
  // two-dimensional.
  auto ground = solids_under(find("Templates/City"));
  for (int n = 0; n < kLevels; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    auto own = solids_under(level(n));
    // Copied afresh for each level, so that the solids of one level cannot hold up the route of
    // another.
    std::vector<Solid> all = ground;
    all.insert(all.end(), own.begin(), own.end());
    for (glm::vec2 p : route(n).samples(5.0f)) {
      // Stays at -1e9 where no solid covers the point, so a hole fails the check below. A box 8
      // high across the route fails it as well, because the highest top counts.
      float top = -1e9f;
      for (const Solid& s : all)
        if (s.area.contains(p)) top = std::max(top, s.top);
      EXPECT_NEAR(top, 0.0f, 0.01f) << "no solid ground at road level at " << p.x << " " << p.y;
    }
  }
  // What is seen is what collides: a box is its collider's box, a model stands on the ground
  // filling it.
  auto boxes_solid = [](hl::GameObject* root) {
    ASSERT_NE(root, nullptr);
    for (const auto& o : root->children()) {
      auto* shape = o->get_component<hl::Shape>();
      auto* look = o->get_component<hl::Model>();
      auto* col = o->get_component<hl::BoxCollider>();
      ASSERT_TRUE(shape || look) << o->path();
      ASSERT_NE(col, nullptr) << o->path();
      EXPECT_FALSE(col->is_trigger) << o->path();
      // A model's origin is at its base, so the collider is raised by half the height: 6 high
      // needs a centre at y = 3 to span 0 to 6.
      if (look) {
        EXPECT_EQ(col->size, look->size) << o->path();
        EXPECT_EQ(col->center, glm::vec3(0.0f, look->size.y / 2, 0.0f)) << o->path();
      } else {
        EXPECT_EQ(col->size, shape->size) << o->path();
      }
    }
  };
  boxes_solid(find("Templates/City").find_child("Buildings"));
  for (int n = 0; n < kLevels; ++n) boxes_solid(level(n).find_child("Site"));
  // Water lies on the ground, where it shows, and under the roads, which cross it as bridges.
  const float ground_y = find("Templates/City/Ground").position().y;
  for (int n = 0; n < kLevels; ++n)
    for (const auto& o : level(n).children())
      if (auto* m = o->get_component<hl::Model>(); m && m->kind == hl::ModelKind::water) {
        EXPECT_GT(o->position().y, ground_y) << o->path();
        EXPECT_LT(o->position().y, 0.0f) << o->path();
      }
}

TEST_F(CargoSceneTest, TheCityHasRoadsBuildingsAndTrafficOnItsRoads) {
  hl::GameObject& city = find("Templates/City");
  // Just the city's own roads are taken, because a level's extra roads are not part of the
  // template the traffic belongs to.
  auto roads = shapes_under(city.find_child("Roads"), hl::ShapeKind::plane);
  EXPECT_GE(roads.size(), 10u);
  ASSERT_NE(city.find_child("Buildings"), nullptr);
  EXPECT_GE(city.find_child("Buildings")->child_count(), 16);
  hl::GameObject* traffic = city.find_child("Traffic");
  ASSERT_NE(traffic, nullptr);
  ASSERT_GE(traffic->child_count(), 2);
  for (const auto& car : traffic->children()) {
    SCOPED_TRACE(car->name());
    EXPECT_NE(car->get_component<haulage::TrafficScript>(), nullptr);
    auto* w = car->get_component<hl::WaypointFollower>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->enabled());
    EXPECT_GT(w->speed, 0.0f);
    ASSERT_GE(w->points.size(), 2u);
    for (glm::vec3 p : w->points)
      EXPECT_TRUE(
          std::any_of(roads.begin(), roads.end(), [&](const Rect& q) { return q.contains(ground(p)); }));
    auto* c = car->get_component<hl::BoxCollider>();
    ASSERT_NE(c, nullptr);
    // As triggers the cars are no solid ground or obstacle to the checks in the other tests.
    EXPECT_TRUE(c->is_trigger);
    ASSERT_GE(car->child_count(), 1);
    // The Animator is expected on the first child, while the WaypointFollower sits on the car
    // itself.
    auto* a = car->child(0).get_component<hl::Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->enabled());
    EXPECT_GT(a->length(), 0.0f);
  }
}

// Button bindings as the scene file states them: the handler each panel's buttons call.
TEST_F(CargoSceneTest, PanelButtonsAreBoundToTheirHandlers) {
  std::ifstream in(kAssets / "scenes" / "GamePlaySecne.json");
  auto j = nlohmann::json::parse(in);
  // Holds one handler per button: with several on_click entries the last one read stays.
  std::map<std::string, std::string> bound;  // button path -> handler
  std::function<void(const nlohmann::json&, const std::string&)> look = [&](const nlohmann::json& o,
                                                                            const std::string& parent) {
    std::string path =
        parent.empty() ? o.at("name").get<std::string>() : parent + "/" + o.at("name").get<std::string>();
    for (const auto& c : o.value("components", nlohmann::json::array()))
      if (c.value("type", "") == "Button")
        for (const auto& b : c.at("on_click")) {
          EXPECT_EQ(b.at("target"), "GameManager") << path;
          EXPECT_EQ(b.at("script"), "GamePlay") << path;
          bound[path] = b.at("method");
        }
    for (const auto& ch : o.value("children", nlohmann::json::array())) look(ch, path);
  };
  for (const auto& o : j.at("objects")) look(o, "");
  // The added slash keeps a panel from matching another whose name merely begins the same way.
  // Handlers shared by several buttons appear once in the set, and the exact comparisons below
  // fail on an extra handler as well as on a missing one.
  auto handlers_under = [&](const std::string& prefix) {
    std::set<std::string> out;
    for (const auto& [path, method] : bound)
      if (path.rfind(prefix + "/", 0) == 0) out.insert(method);
    return out;
  };
  using S = std::set<std::string>;
  EXPECT_EQ(handlers_under("Canvas/LevelEndPanel"), (S{"NextLevel", "Levels", "Home", "Reply"}));
  EXPECT_EQ(handlers_under("Canvas/LvlFailPan"), (S{"Levels", "Home", "Reply"}));
  EXPECT_EQ(handlers_under("Canvas/PausePanel"), (S{"Resumebtn", "Levels", "Home", "Reply"}));
  EXPECT_EQ(handlers_under("Canvas/SettingPanel"), (S{"Steering", "Touch", "tilt", "SettingPanSavebtn"}));
  EXPECT_EQ(handlers_under("Canvas/Controllerbtn"), (S{"Hornbtn", "HighSpeed", "LowSpeed"}));
  // The set above would still match if the two handles were swapped, so each is pinned to its
  // handler by path.
  EXPECT_EQ(bound["Canvas/Controllerbtn/SpeedBtnPanel/HandleHigh"], "HighSpeed");
  EXPECT_EQ(bound["Canvas/Controllerbtn/SpeedBtnPanel/HandleLow"], "LowSpeed");
  EXPECT_EQ(handlers_under("Canvas/HUD"), (S{"dely", "Settingbtn"}));
}

}  // namespace
