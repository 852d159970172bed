// Rigid-body physics of the scene: player vehicles on wheels, solid box colliders, kinematic
// traffic and trigger volumes. Each step picks up what changed in the scene, simulates, writes
// the moving bodies' poses back, and only then reports trigger enter/stay/leave to the scripts
// through the engine, in a stable order.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "hl/components.h"
#include "hl/tick_connection.h"

namespace hl {

class Engine;
class DrivingInput;

// How a player vehicle drives. Forces scale with the body's mass, so a scene's mass changes how
// hard a crash feels, not how the truck handles.
struct VehicleSettings {
  float acceleration = 5.0f;      // m/s² at full throttle
  float braking = 9.0f;           // m/s² at full brake
  float coast_braking = 0.8f;     // m/s² of engine braking with no pedal pressed
  float reverse_speed = 5.0f;     // m/s, top speed backwards (brake held at a standstill)
  float max_steer_angle = 32.0f;  // degrees of the front wheels at full lock, at a standstill
  float steer_fade_speed =
      16.0f;                     // m/s at which full lock has halved: a heavy vehicle steers gently at speed
  float ride_clearance = 0.15f;  // m between the ground and the collider's bottom at rest
  float suspension_travel = 0.3f;  // m of suspension rest length
  float grip = 2.0f;               // tyre friction coefficient
  float roll_influence = 0.1f;     // 0..1: how much side forces tip the body
  float body_friction = 0.3f;      // of the vehicle's body against what it touches
  float fall_limit = 30.0f;        // m below where it last stood on its wheels that brings it back there
  float bevel = 0.45f;  // m cut off each upright corner of a vehicle's body, so it glances off corners
};

// The front wheels' angle in radians for a steering input of -1..1 at `speed` m/s, + to the right:
// full lock at a standstill, fading as the speed rises.
[[nodiscard]] float steer_angle_for(const VehicleSettings& settings, float steer, float speed);
// The wheels' radius of a vehicle whose body is `height` m high.
[[nodiscard]] float wheel_radius_for(float height);
// Writes what the vehicle is doing for its look and sound: its speed (m/s along its forward
// direction), its wheels' roll over `dt` seconds at wheels of `radius` m, kept within one turn, and
// its front wheels' angle.
void record_motion(DrivingController& vehicle, float speed, float steer_angle, float radius, float dt);

struct PhysicsSettings {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};  // m/s²
  float max_substep = 1.0f / 60.0f;       // s: longer frames are split into equal substeps
  VehicleSettings vehicle;
};

// A collider found overlapping a trigger volume in the last step: `collider` is the other one.
struct TriggerContact {
  const BoxCollider* collider = nullptr;
  const BoxCollider* volume = nullptr;
};

// A body the simulation moves, as the last step left it.
struct DynamicBody {
  const GameObject* object = nullptr;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 velocity{0.0f};          // m/s
  glm::vec3 angular_velocity{0.0f};  // rad/s
};

class Physics {
 public:
  virtual ~Physics() = default;
  // One step of `dt` seconds of game time; a step of 0 (time scale 0) simulates nothing.
  virtual void step(float dt) = 0;
  // The trigger overlaps of the last step, in the order they were reported.
  [[nodiscard]] virtual const std::vector<TriggerContact>& contacts() const = 0;
  // Whether any collider of the body on `vehicle` (its object and children) overlapped `volume` in
  // the last step. Only compared: `volume` may have been destroyed since, by what its enter set off.
  [[nodiscard]] virtual bool touching(const GameObject& vehicle, const BoxCollider* volume) const = 0;
  // The player vehicle's speed along its forward direction, m/s (0 when it has no body).
  [[nodiscard]] virtual float forward_speed(const DrivingController& vehicle) const = 0;
  // The dynamic bodies, in the order the world simulates them (determinism checks, tests).
  [[nodiscard]] virtual std::vector<DynamicBody> dynamic_bodies() const = 0;
  // Bodies and collision objects in the world (tests).
  [[nodiscard]] virtual int object_count() const = 0;
  [[nodiscard]] virtual const PhysicsSettings& settings() const = 0;
};

// Physics on Bullet for `engine`'s scenes, stepped by the engine at the start of every frame with
// that frame's game time for as long as it is held. Dropping it stops the stepping; it may be
// dropped before or after its engine (it then frees only its own world).
[[nodiscard]] std::unique_ptr<Physics> attach_physics(Engine& engine, PhysicsSettings settings = {});

// Driving as the player drives: at every tick the input steers the active vehicle, then the
// physics steps (once switched on), then the camera follows the vehicle. The game's window, the
// scenario runner, the benchmarks and the tests all set up driving through this, so that every
// one of them plays the same order. It holds its ticks and its physics, and keeps the input it
// shares with whoever feeds it; dropping it stops all three, before or after its engine goes.
class Driving {
 public:
  // `simulate` false leaves the physics off until switch_on().
  Driving(Engine& engine, std::shared_ptr<DrivingInput> input, bool simulate = true);
  Driving(const Driving&) = delete;  // its ticks know where it is
  Driving& operator=(const Driving&) = delete;

  [[nodiscard]] DrivingInput& input() const { return *input_; }
  // The physics, or null while it is off.
  [[nodiscard]] Physics* physics() const { return physics_.get(); }
  // Simulates the scenes from the next tick on, in the physics' place in the order (once; it
  // stays on). Only while its engine is there.
  Physics& switch_on(PhysicsSettings settings = {});

 private:
  Engine& engine_;
  std::shared_ptr<DrivingInput> input_;
  std::unique_ptr<Physics> physics_;
  // Without the physics the vehicle moves only as scripts place it: its motion is read from where
  // it went.
  void track_motion(float dt);
  std::weak_ptr<const GameObject> tracked_;
  glm::vec3 tracked_pos_{0.0f};
  TickConnection input_tick_;
  TickConnection physics_tick_;
  TickConnection camera_tick_;
};

[[nodiscard]] std::unique_ptr<Driving> attach_driving(Engine& engine, std::shared_ptr<DrivingInput> input,
                                                      bool simulate = true);

}  // namespace hl
