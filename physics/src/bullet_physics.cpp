// The scene's physics on Bullet. The scene is the source of truth: every step walks the objects
// active in the hierarchy, adds what is new, drops what went away or changed, moves static and
// kinematic objects to where the scene has them, simulates, writes the moving bodies back, and
// then tells the engine which colliders entered, stay in or left which trigger volumes.
#include "bullet_physics.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <unordered_map>

#include "hl/engine.h"

namespace hl {
namespace {

// Collision groups: who can touch whom. Static things never test against each other, and the
// wheels' rays see solids only.
enum Group : int {
  kStaticSolid = 1 << 6,
  kTriggerStatic = 1 << 7,
  kTriggerAttached = 1 << 8,  // a trigger collider riding on a moving body
  kDynamic = 1 << 9,
  kKinematic = 1 << 10,
  kRay = 1 << 11,
};
constexpr int kMaskStaticSolid = kDynamic | kRay | kTriggerAttached;
constexpr int kMaskTriggerStatic = kDynamic | kKinematic | kTriggerAttached;
constexpr int kMaskTriggerAttached = kDynamic | kKinematic | kStaticSolid | kTriggerStatic | kTriggerAttached;
constexpr int kMaskDynamic = kStaticSolid | kTriggerStatic | kTriggerAttached | kDynamic | kKinematic | kRay;
constexpr int kMaskKinematic = kDynamic | kTriggerStatic | kTriggerAttached | kRay;
constexpr int kMaskRay = kStaticSolid | kDynamic | kKinematic;

constexpr float kMinHalfExtent = 0.005f;  // m: a flat collider still has some thickness
constexpr float kPoseEpsilon = 1e-4f;     // m and quaternion units: below this a pose is unchanged

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform bt_pose(const glm::vec3& p, const glm::quat& q) { return btTransform(bt(q), bt(p)); }

// A box of half extents `half` with its four upright edges cut off by `bevel` m: what hits a corner
// glances off it instead of catching on the edge.
std::unique_ptr<btConvexShape> bevelled_box(const glm::vec3& half, float bevel) {
  float c = std::clamp(bevel, 0.0f, 0.45f * std::min(half.x, half.z));
  if (c <= 0.0f) return std::make_unique<btBoxShape>(bt(half));
  // The hull's collision margin lies outside its points: they stand that much inside the box.
  constexpr float kMargin = 0.02f;
  glm::vec3 h = glm::max(half - glm::vec3(kMargin), glm::vec3(kMinHalfExtent));
  auto hull = std::make_unique<btConvexHullShape>();
  for (float y : {-h.y, h.y})
    for (float sx : {-1.0f, 1.0f})
      for (float sz : {-1.0f, 1.0f}) {
        hull->addPoint(btVector3(sx * h.x, y, sz * (h.z - c)), false);
        hull->addPoint(btVector3(sx * (h.x - c), y, sz * h.z), false);
      }
  hull->setMargin(kMargin);
  hull->recalcLocalAabb();
  return hull;
}

bool same_pose(const glm::vec3& pa, const glm::quat& qa, const glm::vec3& pb, const glm::quat& qb) {
  if (glm::any(glm::greaterThan(glm::abs(pa - pb), glm::vec3(kPoseEpsilon)))) return false;
  return std::abs(std::abs(glm::dot(qa, qb)) - 1.0f) < kPoseEpsilon;
}

// Linear drag is a rate per second: v(t) = v0 * e^(-drag t). Bullet damps by (1 - d)^dt, so
// d = 1 - e^(-drag).
float damping_for(float drag) { return std::clamp(1.0f - std::exp(-std::max(drag, 0.0f)), 0.0f, 1.0f); }

// Where a collider's box is in the world: its centre, rotation and half extents.
struct BoxPose {
  glm::vec3 center;
  glm::quat rotation;
  glm::vec3 half;
};

BoxPose box_pose(const BoxCollider& c) {
  const GameObject& o = c.object();
  glm::mat4 m = o.world_matrix();
  glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
  BoxPose p;
  p.center = glm::vec3(m * glm::vec4(c.center, 1.0f));
  p.rotation = o.rotation();
  p.half = glm::max(glm::abs(c.size * scale) * 0.5f, glm::vec3(kMinHalfExtent));
  return p;
}

struct Entry {
  enum class Kind { solo, body } kind;
  explicit Entry(Kind k) : kind(k) {}
};

// One collider on its own: a static solid, a trigger volume, or a trigger riding on a body.
struct Solo : Entry {
  Solo() : Entry(Kind::solo) {}
  const BoxCollider* collider = nullptr;
  std::weak_ptr<GameObject> alive;
  const GameObject* rider = nullptr;  // the moving body it rides on, if any
  bool trigger = false;
  glm::vec3 half{0.0f};
  std::uint64_t seq = 0;
  bool seen = false;
  glm::vec3 pos{0.0f};
  glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  // What the box was last worked out from: its object's pose and the collider's own values.
  std::uint64_t pose_stamp = 0;
  glm::vec3 center{0.0f};
  glm::vec3 size{0.0f};
  std::unique_ptr<btBoxShape> shape;
  std::unique_ptr<btCollisionObject> object;
};

// A collider that is part of a moving body's shape.
struct Part {
  const BoxCollider* collider = nullptr;
  glm::vec3 half{0.0f};
  glm::vec3 center{0.0f};
  std::uint64_t seq = 0;
};

class Raycaster;

// A moving body: dynamic (a rigid body, a vehicle when it has a driving controller) or
// kinematic (a kinematic rigid body, or anything a waypoint follower moves).
struct Body : Entry {
  Body() : Entry(Kind::body) {}
  GameObject* object = nullptr;
  std::weak_ptr<GameObject> alive;
  RigidBody* rigid = nullptr;
  DrivingController* driver = nullptr;
  std::uint64_t seq = 0;  // the order it joined the world in
  bool kinematic = false;
  float mass = 1.0f;
  std::vector<Part> parts;
  bool seen = false;
  std::vector<std::unique_ptr<btConvexShape>> shapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<Raycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  float wheel_radius = 0.5f;  // m
  float steer_angle = 0.0f;   // radians, as last set on the front wheels
  // Where the vehicle last stood on its wheels: a vehicle lost off the world's edge comes back here.
  bool stood = false;
  btTransform stood_at;
  // The pose and velocity last written to the scene: anything else there was set by a script.
  glm::vec3 written_pos{0.0f};
  glm::quat written_rot{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 written_vel{0.0f};
  // Kinematic bodies move from here to the scene's pose over the substeps of a frame.
  glm::vec3 from_pos{0.0f};
  glm::quat from_rot{1.0f, 0.0f, 0.0f, 0.0f};
};

// The wheels' rays: the closest solid that is not the vehicle itself; trigger volumes are air.
class Raycaster : public btVehicleRaycaster {
 public:
  Raycaster(btDynamicsWorld& world, const btCollisionObject& self) : world_(world), self_(self) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
      Callback(const btVector3& f, const btVector3& t, const btCollisionObject& s)
          : ClosestRayResultCallback(f, t), self(s) {
        m_collisionFilterGroup = kRay;
        m_collisionFilterMask = kMaskRay;
      }
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == &self) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
      }
      const btCollisionObject& self;
    } cb(from, to, self_);
    world_.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject& self_;
};

struct Pair {
  const BoxCollider* collider;
  const BoxCollider* volume;
  std::uint64_t collider_seq;
  std::uint64_t volume_seq;
  const GameObject* collider_body;  // the moving body the collider belongs to, if any
  bool operator==(const Pair& o) const {
    return collider_seq == o.collider_seq && volume_seq == o.volume_seq;
  }
};

class BulletPhysics final : public Physics {
 public:
  BulletPhysics(Engine& engine, PhysicsSettings settings)
      : engine_(engine),
        settings_(settings),
        dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(bt(settings_.gravity));
  }

  // From now on the engine steps it at the start of every frame, for as long as it lives.
  void step_every_frame() {
    tick_ = engine_.add_service_tick([this](double) { step(engine_.delta_time()); });
  }

  ~BulletPhysics() override {
    for (auto& [k, b] : bodies_) remove_body(*b);
    for (auto& [k, s] : solos_) world_.removeCollisionObject(s->object.get());
  }

  void step(float dt) override {
    sync();
    if (dt > 0.0f) {
      control_vehicles(dt);
      int n = substeps(dt);
      float h = dt / static_cast<float>(n);
      for (int i = 0; i < n; ++i) {
        move_kinematics(static_cast<float>(i + 1) / static_cast<float>(n));
        world_.stepSimulation(h, 0);
      }
      bring_back_lost_vehicles();
      write_back(dt);
      collect_contacts();
      dispatch();
    }
  }

  const std::vector<TriggerContact>& contacts() const override { return public_contacts_; }

  bool touching(const GameObject& vehicle, const BoxCollider* volume) const override {
    return std::any_of(current_.begin(), current_.end(),
                       [&](const Pair& p) { return p.volume == volume && p.collider_body == &vehicle; });
  }

  float forward_speed(const DrivingController& vehicle) const override {
    auto it = bodies_.find(vehicle.owner());
    if (it == bodies_.end() || !it->second->body) return 0.0f;
    const btRigidBody& b = *it->second->body;
    return b.getLinearVelocity().dot(b.getWorldTransform().getBasis().getColumn(2));
  }

  std::vector<DynamicBody> dynamic_bodies() const override {
    std::vector<DynamicBody> out;
    const btCollisionObjectArray& objects = world_.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
      const btRigidBody* rb = btRigidBody::upcast(objects[i]);
      auto* e = static_cast<const Entry*>(objects[i]->getUserPointer());
      if (!rb || !e || e->kind != Entry::Kind::body || static_cast<const Body*>(e)->kinematic) continue;
      const btTransform& t = rb->getWorldTransform();
      out.push_back({static_cast<const Body*>(e)->object, gl(t.getOrigin()), gl(t.getRotation()),
                     gl(rb->getLinearVelocity()), gl(rb->getAngularVelocity())});
    }
    return out;
  }

  int object_count() const override { return world_.getNumCollisionObjects(); }
  const PhysicsSettings& settings() const override { return settings_; }

 private:
  struct WantBody {
    GameObject* object;
    RigidBody* rigid;
    WaypointFollower* follower;
    std::vector<const BoxCollider*> solids;
    std::vector<const BoxCollider*> triggers;
  };
  struct WantSolo {
    const BoxCollider* collider;
    const GameObject* rider;
  };

  // ---- picking up the scene ----------------------------------------------------------------

  // What is active now, from the engine's indexes, in the order of a walk down the scenes: the
  // moving bodies first, then each enabled collider, on the nearest body at or above it.
  void gather() {
    body_count_ = 0;
    body_at_.clear();
    for (GameObject* o : engine_.objects_with<RigidBody, WaypointFollower>()) {
      if (!o->active_in_hierarchy()) continue;
      if (body_count_ == want_bodies_.size()) want_bodies_.emplace_back();
      WantBody& wb = want_bodies_[body_count_];
      wb.object = o;
      wb.rigid = o->get_component<RigidBody>();
      wb.follower = o->get_component<WaypointFollower>();
      wb.solids.clear();
      wb.triggers.clear();
      body_at_.push_back({o, body_count_++});
    }
    std::sort(body_at_.begin(), body_at_.end());
    want_solos_.clear();
    for (BoxCollider* col : engine_.components_of<BoxCollider>()) {
      if (!col->enabled() || !col->object().active_in_hierarchy()) continue;
      WantBody* wb = body_of(col->object());
      if (wb) {
        (col->is_trigger ? wb->triggers : wb->solids).push_back(col);
        if (col->is_trigger) want_solos_.push_back({col, wb->object});
      } else {
        want_solos_.push_back({col, nullptr});
      }
    }
  }

  // The moving body `o` belongs to: its own, or its nearest parent's.
  WantBody* body_of(const GameObject& o) {
    if (body_at_.empty()) return nullptr;
    for (const GameObject* at = &o; at; at = at->parent()) {
      auto it = std::lower_bound(body_at_.begin(), body_at_.end(),
                                 std::pair<const GameObject*, std::size_t>(at, 0));
      if (it != body_at_.end() && it->first == at) return &want_bodies_[it->second];
    }
    return nullptr;
  }

  void sync() {
    gather();
    for (auto& [k, b] : bodies_) b->seen = false;
    for (auto& [k, s] : solos_) s->seen = false;
    for (std::size_t i = 0; i < body_count_; ++i) sync_body(want_bodies_[i]);
    for (auto& ws : want_solos_) sync_solo(ws);
    remove_unseen(bodies_, [&](Body& b) { remove_body(b); });
    remove_unseen(solos_, [&](Solo& so) { world_.removeCollisionObject(so.object.get()); });
    // Which collider is which entry now: a pair from the last step counts only while both of its
    // colliders are still the same live entries. Entries change only as they are made or dropped.
    if (!entries_changed_) return;
    entries_changed_ = false;
    live_.clear();
    for (auto& [k, b] : bodies_)
      for (auto& p : b->parts) live_[p.collider] = p.seq;
    for (auto& [k, s] : solos_) live_[s->collider] = s->seq;
  }

  // What went away leaves the world in the order it joined: the world fills each gap with its
  // last object, so the order of removals decides the order its solver takes the rest in, and
  // it must not follow where in memory the entries happen to live.
  template <class Map, class Remove>
  void remove_unseen(Map& entries, Remove remove) {
    std::vector<typename Map::iterator> gone;
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (!it->second->seen) gone.push_back(it);
    if (!gone.empty()) entries_changed_ = true;
    std::sort(gone.begin(), gone.end(),
              [](const auto& a, const auto& b) { return a->second->seq < b->second->seq; });
    for (auto& it : gone) {
      remove(*it->second);
      entries.erase(it);
    }
  }

  void parts_for(const WantBody& wb, const glm::vec3& pos, const glm::quat& rot, std::vector<Part>& parts) {
    // A vehicle without solid colliders takes its trigger colliders for its chassis.
    const auto& list =
        wb.solids.empty() && wb.object->get_component<DrivingController>() ? wb.triggers : wb.solids;
    parts.clear();
    glm::quat inv = glm::inverse(rot);
    for (const BoxCollider* c : list) {
      BoxPose bp = box_pose(*c);
      Part p;
      p.collider = c;
      p.half = bp.half;
      p.center = inv * (bp.center - pos);
      parts.push_back(p);
    }
  }

  static bool same_parts(const std::vector<Part>& a, const std::vector<Part>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].collider != b[i].collider) return false;
      if (glm::any(glm::greaterThan(glm::abs(a[i].half - b[i].half), glm::vec3(kPoseEpsilon)))) return false;
    }
    return true;
  }

  void sync_body(const WantBody& wb) {
    bool kinematic = !wb.rigid || wb.rigid->is_kinematic || wb.follower;
    DrivingController* driver = kinematic ? nullptr : wb.object->get_component<DrivingController>();
    float mass = wb.rigid ? std::max(wb.rigid->mass, 0.01f) : 0.0f;
    glm::vec3 pos = wb.object->position();
    glm::quat rot = wb.object->rotation();
    auto it = bodies_.find(wb.object);
    if (it != bodies_.end()) {
      Body& b = *it->second;
      bool same = b.alive.lock().get() == wb.object && b.rigid == wb.rigid && b.kinematic == kinematic &&
                  b.driver == driver && b.mass == mass;
      if (same) {
        // Only the colliders' sizes and membership are compared; their seq keeps trigger pairs.
        parts_for(wb, b.written_pos, b.written_rot, scratch_parts_);
        if (same_parts(scratch_parts_, b.parts)) {
          b.seen = true;
          return;
        }
      }
      remove_body(b);
      bodies_.erase(it);
    }
    auto b = std::make_unique<Body>();
    b->object = wb.object;
    b->alive = wb.object->weak_from_this();
    b->rigid = wb.rigid;
    b->driver = driver;
    b->kinematic = kinematic;
    b->mass = mass;
    parts_for(wb, pos, rot, b->parts);
    b->seq = next_seq_++;
    for (auto& p : b->parts) p.seq = next_seq_++;
    b->seen = true;
    b->written_pos = b->from_pos = pos;
    b->written_rot = b->from_rot = rot;
    b->written_vel = wb.rigid ? wb.rigid->velocity : glm::vec3(0.0f);
    if (!b->parts.empty()) build_body(*b, pos, rot);
    bodies_.emplace(wb.object, std::move(b));
    entries_changed_ = true;
  }

  void build_body(Body& b, const glm::vec3& pos, const glm::quat& rot) {
    b.compound = std::make_unique<btCompoundShape>();
    for (const Part& p : b.parts) {
      if (b.driver)
        b.shapes.push_back(bevelled_box(p.half, settings_.vehicle.bevel));
      else
        b.shapes.push_back(std::make_unique<btBoxShape>(bt(p.half)));
      glm::quat local_rot = glm::inverse(rot) * p.collider->object().rotation();
      b.compound->addChildShape(bt_pose(p.center, local_rot), b.shapes.back().get());
    }
    float mass = b.kinematic ? 0.0f : b.mass;
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f) b.compound->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound.get(), inertia);
    info.m_startWorldTransform = bt_pose(pos, rot);
    info.m_friction = b.driver ? settings_.vehicle.body_friction : 0.5f;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(static_cast<Entry*>(&b));
    if (b.kinematic) {
      b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.body->setActivationState(DISABLE_DEACTIVATION);
      world_.addRigidBody(b.body.get(), kKinematic, kMaskKinematic);
      return;
    }
    b.body->setLinearVelocity(bt(b.written_vel));
    b.body->setDamping(damping_for(b.rigid->drag), 0.05f);
    world_.addRigidBody(b.body.get(), kDynamic, kMaskDynamic);
    if (b.driver) {
      b.body->setActivationState(DISABLE_DEACTIVATION);
      build_vehicle(b);
    }
  }

  // Four wheels under the chassis box, sized from it: the truck rests with its collider's bottom
  // `ride_clearance` above the ground.
  void build_vehicle(Body& b) {
    const VehicleSettings& vs = settings_.vehicle;
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
      btVector3 mn, mx;
      b.compound->getChildShape(static_cast<int>(i))
          ->getAabb(b.compound->getChildTransform(static_cast<int>(i)), mn, mx);
      lo = glm::min(lo, gl(mn));
      hi = glm::max(hi, gl(mx));
    }
    glm::vec3 size = hi - lo;
    float radius = wheel_radius_for(size.y);
    b.wheel_radius = radius;
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 30.0f;
    tuning.m_suspensionCompression = 4.4f;
    tuning.m_suspensionDamping = 2.3f;
    tuning.m_frictionSlip = vs.grip;
    tuning.m_maxSuspensionForce = b.mass * 60.0f;
    tuning.m_maxSuspensionTravelCm = vs.suspension_travel * 100.0f;
    float sag = std::abs(settings_.gravity.y) / (4.0f * tuning.m_suspensionStiffness);
    float rest = vs.suspension_travel;
    float connect_y = lo.y - vs.ride_clearance + rest - sag + radius;
    float half_track = std::max(size.x * 0.5f - 0.25f * radius, 0.2f);
    float front_z = hi.z - std::min(1.3f * radius, size.z * 0.25f);
    float rear_z = lo.z + std::min(1.3f * radius, size.z * 0.25f);
    float mid_x = (lo.x + hi.x) * 0.5f;
    b.raycaster = std::make_unique<Raycaster>(world_, *b.body);
    b.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), b.raycaster.get());
    b.vehicle->setCoordinateSystem(0, 1, 2);
    const btVector3 down(0, -1, 0);
    const btVector3 axle(-1, 0, 0);
    for (int i = 0; i < 4; ++i) {
      bool front = i < 2;
      float x = mid_x + ((i % 2) ? half_track : -half_track);
      btWheelInfo& w = b.vehicle->addWheel(btVector3(x, connect_y, front ? front_z : rear_z), down, axle,
                                           rest, radius, tuning, front);
      w.m_rollInfluence = vs.roll_influence;
    }
    world_.addAction(b.vehicle.get());
  }

  void remove_body(Body& b) {
    if (b.vehicle) world_.removeAction(b.vehicle.get());
    if (b.body) world_.removeRigidBody(b.body.get());
    b.vehicle.reset();
    b.raycaster.reset();
    b.body.reset();
    b.compound.reset();
    b.shapes.clear();
  }

  void sync_solo(const WantSolo& ws) {
    const BoxCollider& c = *ws.collider;
    const std::uint64_t stamp = c.object().world_pose_stamp();
    auto it = solos_.find(ws.collider);
    if (it != solos_.end()) {
      Solo& s = *it->second;
      // Nothing of its box moved since the last step: the same pose, worked out again, is the same.
      if (s.pose_stamp == stamp && s.center == c.center && s.size == c.size && s.rider == ws.rider &&
          s.trigger == c.is_trigger && s.alive.lock().get() == c.owner()) {
        s.seen = true;
        return;
      }
    }
    BoxPose bp = box_pose(c);
    if (it != solos_.end()) {
      Solo& s = *it->second;
      s.pose_stamp = stamp;
      s.center = c.center;
      s.size = c.size;
      bool same = s.alive.lock().get() == ws.collider->owner() && s.rider == ws.rider &&
                  s.trigger == ws.collider->is_trigger &&
                  !glm::any(glm::greaterThan(glm::abs(s.half - bp.half), glm::vec3(kPoseEpsilon)));
      if (same) {
        s.seen = true;
        if (!same_pose(s.pos, s.rot, bp.center, bp.rotation)) {
          s.pos = bp.center;
          s.rot = bp.rotation;
          s.object->setWorldTransform(bt_pose(s.pos, s.rot));
        }
        return;
      }
      world_.removeCollisionObject(s.object.get());
      solos_.erase(it);
    }
    auto s = std::make_unique<Solo>();
    s->collider = ws.collider;
    s->alive = ws.collider->owner()->weak_from_this();
    s->rider = ws.rider;
    s->trigger = ws.collider->is_trigger;
    s->half = bp.half;
    s->seq = next_seq_++;
    s->seen = true;
    s->pos = bp.center;
    s->rot = bp.rotation;
    s->pose_stamp = stamp;
    s->center = c.center;
    s->size = c.size;
    s->shape = std::make_unique<btBoxShape>(bt(bp.half));
    if (s->trigger) {
      s->object = std::make_unique<btCollisionObject>();
      s->object->setCollisionShape(s->shape.get());
      s->object->setCollisionFlags(
          btCollisionObject::CF_NO_CONTACT_RESPONSE |
          (ws.rider ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
      s->object->setActivationState(DISABLE_DEACTIVATION);
    } else {
      btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, s->shape.get());
      // Slippery, so that a vehicle pressed against a wall or a corner slides along it instead of
      // sticking (the wheels hold the road by their own grip, not by this).
      info.m_friction = 0.1f;
      s->object = std::make_unique<btRigidBody>(info);
    }
    s->object->setWorldTransform(bt_pose(s->pos, s->rot));
    s->object->setUserPointer(static_cast<Entry*>(s.get()));
    if (s->trigger)
      world_.addCollisionObject(s->object.get(), ws.rider ? kTriggerAttached : kTriggerStatic,
                                ws.rider ? kMaskTriggerAttached : kMaskTriggerStatic);
    else
      world_.addCollisionObject(s->object.get(), kStaticSolid, kMaskStaticSolid);
    solos_.emplace(ws.collider, std::move(s));
    entries_changed_ = true;
  }

  // ---- simulating ----------------------------------------------------------------------------

  [[nodiscard]] int substeps(float dt) const {
    return std::max(1, static_cast<int>(std::ceil(dt / settings_.max_substep - 1e-4f)));
  }

  void control_vehicles(float dt) {
    const VehicleSettings& vs = settings_.vehicle;
    for (auto& [k, bp] : bodies_) {
      Body& b = *bp;
      if (!b.body || b.kinematic) continue;
      // A script that moved the object or set its velocity wins over the simulation.
      glm::vec3 pos = b.object->position();
      glm::quat rot = b.object->rotation();
      if (!same_pose(pos, rot, b.written_pos, b.written_rot)) {
        b.body->setWorldTransform(bt_pose(pos, rot));
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        if (b.vehicle) b.vehicle->resetSuspension();
        b.written_pos = pos;
        b.written_rot = rot;
      }
      if (glm::any(glm::greaterThan(glm::abs(b.rigid->velocity - b.written_vel), glm::vec3(kPoseEpsilon))))
        b.body->setLinearVelocity(bt(b.rigid->velocity));
      b.body->setDamping(damping_for(b.rigid->drag), 0.05f);
      if (!b.vehicle) continue;
      const DrivingController& d = *b.driver;
      float speed = forward_speed(d);
      float top = std::max(d.max_speed, 0.0f) / 3.6f;
      float throttle = std::clamp(d.throttle, 0.0f, 1.0f);
      float brake = std::clamp(d.brake, 0.0f, 1.0f);
      float engine = 0.0f;   // N, all wheels together
      float braking = 0.0f;  // m/s² asked of the brakes
      if (throttle > 0.0f) {
        if (speed < -0.5f)
          braking = vs.braking * throttle;  // rolling backwards: stop first
        else if (speed < top)
          engine = b.mass * vs.acceleration * throttle;
        else if (speed > top * 1.02f)
          braking = vs.coast_braking * 4.0f;
      }
      if (brake > 0.0f) {
        if (speed > 0.5f)
          braking = std::max(braking, vs.braking * brake);
        else if (throttle <= 0.0f && speed > -vs.reverse_speed)
          engine = -b.mass * vs.acceleration * 0.6f * brake;
      }
      if (engine == 0.0f && braking == 0.0f) braking = vs.coast_braking;
      if (d.handbrake) braking = std::max(braking, vs.braking);
      float steer = steer_angle_for(vs, d.steer, speed);
      b.steer_angle = steer;
      float h = dt / static_cast<float>(substeps(dt));
      for (int i = 0; i < 4; ++i) {
        b.vehicle->applyEngineForce(engine / 4.0f, i);
        // Bullet's brake is the largest impulse per step the wheel may take.
        b.vehicle->setBrake(engine != 0.0f ? 0.0f : b.mass * braking * h / 4.0f, i);
        if (i < 2) b.vehicle->setSteeringValue(steer, i);
      }
    }
    for (auto& [k, bp] : bodies_) {
      Body& b = *bp;
      if (!b.body || !b.kinematic) continue;
      b.from_pos = b.written_pos;
      b.from_rot = b.written_rot;
      b.written_pos = b.object->position();
      b.written_rot = b.object->rotation();
    }
  }

  // Kinematic bodies travel from last frame's pose to this frame's over the substeps, so Bullet
  // sees their true velocity and pushes what they run into.
  void move_kinematics(float f) {
    for (auto& [k, bp] : bodies_) {
      Body& b = *bp;
      if (!b.body || !b.kinematic) continue;
      glm::vec3 p = glm::mix(b.from_pos, b.written_pos, f);
      glm::quat q = glm::slerp(b.from_rot, b.written_rot, f);
      b.body->setWorldTransform(bt_pose(p, q));
    }
  }

  // A vehicle that stands on at least three wheels is where it may be brought back to; one that
  // has fallen far below that (off the edge of the world) is set down there again, at rest.
  void bring_back_lost_vehicles() {
    for (auto& [k, bp] : bodies_) {
      Body& b = *bp;
      if (!b.vehicle) continue;
      int standing = 0;
      for (int i = 0; i < b.vehicle->getNumWheels(); ++i)
        standing += b.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
      const btTransform& now = b.body->getWorldTransform();
      if (standing >= 3) {
        b.stood = true;
        b.stood_at = now;
      } else if (b.stood && now.getOrigin().y() < b.stood_at.getOrigin().y() - settings_.vehicle.fall_limit) {
        b.body->setWorldTransform(b.stood_at);
        b.body->setInterpolationWorldTransform(b.stood_at);
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.vehicle->resetSuspension();
      }
    }
  }

  void write_back(float dt) {
    for (auto& [k, bp] : bodies_) {
      Body& b = *bp;
      if (!b.body || b.kinematic) continue;
      const btTransform& t = b.body->getWorldTransform();
      b.object->set_position(gl(t.getOrigin()));
      b.object->set_rotation(glm::normalize(gl(t.getRotation())));
      b.written_pos = b.object->position();
      b.written_rot = b.object->rotation();
      b.written_vel = gl(b.body->getLinearVelocity());
      b.rigid->velocity = b.written_vel;
      if (b.vehicle) record_motion(*b.driver, forward_speed(*b.driver), b.steer_angle, b.wheel_radius, dt);
    }
  }

  // ---- trigger volumes -----------------------------------------------------------------------

  // The collider of `obj` that contact `index` names, with the moving body it belongs to.
  struct Side {
    const BoxCollider* collider = nullptr;
    std::uint64_t seq = 0;
    const GameObject* body = nullptr;
    bool trigger = false;
  };

  static Side side_of(const btCollisionObject* obj, int index) {
    Side s;
    auto* e = static_cast<const Entry*>(obj->getUserPointer());
    if (!e) return s;
    if (e->kind == Entry::Kind::solo) {
      auto* solo = static_cast<const Solo*>(e);
      s = {solo->collider, solo->seq, solo->rider, solo->trigger};
    } else {
      auto* body = static_cast<const Body*>(e);
      if (index < 0 || static_cast<std::size_t>(index) >= body->parts.size()) index = 0;
      const Part& p = body->parts[static_cast<std::size_t>(index)];
      s = {p.collider, p.seq, body->object, p.collider->is_trigger};
    }
    return s;
  }

  void collect_contacts() {
    current_.clear();
    const int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() >= 0.0f) continue;
        Side a = side_of(m->getBody0(), pt.m_index0);
        Side b = side_of(m->getBody1(), pt.m_index1);
        if (!a.collider || !b.collider || (!a.trigger && !b.trigger)) continue;
        if (a.body && a.body == b.body) continue;  // a body's own trigger
        // The volume is the trigger; between two triggers, the one that does not ride on a body.
        bool a_is_volume = a.trigger && (!b.trigger || !a.body || (b.body && a.seq < b.seq));
        const Side& vol = a_is_volume ? a : b;
        const Side& other = a_is_volume ? b : a;
        Pair p{other.collider, vol.collider, other.seq, vol.seq, other.body};
        if (std::find(current_.begin(), current_.end(), p) == current_.end()) current_.push_back(p);
      }
    }
    // A stable order: by volume, then collider, in the order they joined the world.
    std::sort(current_.begin(), current_.end(), [](const Pair& x, const Pair& y) {
      return x.volume_seq != y.volume_seq ? x.volume_seq < y.volume_seq : x.collider_seq < y.collider_seq;
    });
    public_contacts_.clear();
    for (const Pair& p : current_) public_contacts_.push_back({p.collider, p.volume});
  }

  bool is_live(const BoxCollider* c, std::uint64_t seq) const {
    auto it = live_.find(c);
    return it != live_.end() && it->second == seq;
  }

  // Leaves first, then enters and stays, so a collider passing from one volume into the next
  // hears of them in that order. The engine's own record decides enter or stay: a volume that was
  // switched off and on again while something was inside reports a new enter.
  void dispatch() {
    dispatching_.clear();
    for (const Pair& p : previous_)
      if (std::find(current_.begin(), current_.end(), p) == current_.end() &&
          is_live(p.collider, p.collider_seq) && is_live(p.volume, p.volume_seq))
        dispatching_.push_back({p, Event::exit});
    for (const Pair& p : current_)
      if (is_live(p.collider, p.collider_seq) && is_live(p.volume, p.volume_seq))
        dispatching_.push_back({p, engine_.overlapping(*p.collider, *p.volume) ? Event::stay : Event::enter});
    previous_ = current_;
    for (const auto& [p, event] : dispatching_) {
      // Colliders stay allocated for the whole frame (destroys are deferred), but an earlier
      // handler may have switched this one off: the engine then ignores the report.
      auto& a = const_cast<BoxCollider&>(*p.collider);
      auto& v = const_cast<BoxCollider&>(*p.volume);
      switch (event) {
        case Event::enter:
          engine_.trigger_enter(a, v);
          break;
        case Event::stay:
          engine_.trigger_stay(a, v);
          break;
        case Event::exit:
          engine_.trigger_exit(a, v);
          break;
      }
    }
  }

  Engine& engine_;
  PhysicsSettings settings_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;

  std::unordered_map<const GameObject*, std::unique_ptr<Body>> bodies_;
  std::unordered_map<const BoxCollider*, std::unique_ptr<Solo>> solos_;
  std::unordered_map<const BoxCollider*, std::uint64_t> live_;
  std::uint64_t next_seq_ = 1;
  std::vector<WantBody> want_bodies_;  // the first body_count_ are this step's; the rest keep their room
  std::size_t body_count_ = 0;
  std::vector<std::pair<const GameObject*, std::size_t>> body_at_;  // sorted: object, its want_bodies_ index
  std::vector<Part> scratch_parts_;
  bool entries_changed_ = true;  // an entry was made or dropped since live_ was filled
  std::vector<WantSolo> want_solos_;
  std::vector<Pair> current_;
  std::vector<Pair> previous_;
  using Event = Engine::TriggerEvent;
  std::vector<std::pair<Pair, Event>> dispatching_;
  std::vector<TriggerContact> public_contacts_;
  TickConnection tick_;  // last: the stepping stops before anything above goes
};

}  // namespace

std::unique_ptr<Physics> make_bullet_physics(Engine& engine, PhysicsSettings settings) {
  return std::make_unique<BulletPhysics>(engine, settings);
}

std::unique_ptr<Physics> attach_physics(Engine& engine, PhysicsSettings settings) {
  auto physics = std::make_unique<BulletPhysics>(engine, settings);
  physics->step_every_frame();
  return physics;
}

}  // namespace hl
