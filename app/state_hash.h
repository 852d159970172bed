// A fingerprint of the state a session ends in, for determinism checks: the same state gives the
// same number on every platform and in every build, and any difference in what is hashed gives
// another. `hash` in a scenario prints it.
#pragma once

#include <cstdint>

#include "hl/engine.h"
#include "hl/physics.h"

namespace hl {

// FNV-1a (64 bits) over a fixed serialisation, in this order: the frame count, game time and
// time scale; the active scene's name; every scene with its objects, depth first (name, tag,
// active flag, local position, rotation and scale, each component's type and enabled flag);
// every progress-store key in byte order with its kind and value; and the physics' dynamic
// bodies (when `physics` is given) in the order the world simulates them, with their poses and
// velocities. Integers are written little-endian at a fixed width, floats as their IEEE bits
// (every NaN as one), strings with their length first.
[[nodiscard]] std::uint64_t state_hash(Engine& engine, const Physics* physics);

}  // namespace hl
