/*
 * Folds the engine's frame count, clock, scenes, store entries and dynamic bodies into one 64-bit
 * number, which the `hash` command prints. Values enter in a fixed order, with counts or presence
 * flags ahead of the parts that vary, so reordering or adding fields changes the result.
 */
#include "state_hash.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <variant>

#include "hl/bit_cast.h"
#include "player.h"
#include "scenario.h"

namespace hl {
namespace {

class Fnv1a {
 public:
  void bytes(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // FNV-1a mixes the byte in before it multiplies; the product wraps modulo 2^64.
      h_ ^= p[i];
      h_ *= 0x100000001b3ull;
    }
  }
  // Least significant byte first, whatever the machine's order.
  void u64(std::uint64_t v, int width = 8) {
    unsigned char b[8];
    // width must not exceed 8, the size of b. u32(0x01020304) feeds 04, 03, 02, 01.
    for (int i = 0; i < width; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, static_cast<std::size_t>(width));
  }
  void u32(std::uint32_t v) { u64(v, 4); }
  void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
  void flag(bool v) { u64(v ? 1 : 0, 1); }
  // NaN has many bit patterns, so all are folded to one; 0.0 and -0.0 still hash differently.
  void f32(float v) { u32(std::isnan(v) ? 0x7fc00000u : hl::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { u64(std::isnan(v) ? 0x7ff8000000000000ull : hl::bit_cast<std::uint64_t>(v)); }
  void vec(const glm::vec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void quat(const glm::quat& q) {
    f32(q.w);
    f32(q.x);
    f32(q.y);
    f32(q.z);
  }
  void text(std::string_view s) {
    // The length goes first so that "ab", "c" and "a", "bc" feed different bytes.
    u32(static_cast<std::uint32_t>(s.size()));
    bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
  [[nodiscard]] std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

void hash_object(Fnv1a& h, const GameObject& o) {
  h.text(o.name());
  h.text(o.tag());
  h.flag(o.active_self());
  h.vec(o.local_position);
  h.quat(o.local_rotation);
  h.vec(o.local_scale);
  h.u32(static_cast<std::uint32_t>(o.components().size()));
  for (const auto& c : o.components()) {
    h.text(c->type_name());
    h.flag(c->enabled());
  }
  // The count tells where a nested list ends, so that a child and a following sibling do not feed
  // the same bytes.
  h.u32(static_cast<std::uint32_t>(o.children().size()));
  for (const auto& child : o.children()) hash_object(h, *child);
}

}  // namespace

std::uint64_t state_hash(Engine& engine, const Physics* physics) {
  Fnv1a h;
  h.i64(engine.frame_count());
  h.f64(engine.time());
  h.f32(engine.time_scale());
  h.text(engine.active_scene() ? std::string_view(engine.active_scene()->name) : std::string_view());
  for (const Scene* s : engine.scenes()) {
    // A null entry still leaves its flag, so its place in the list counts.
    h.flag(s != nullptr);
    if (!s) continue;
    h.text(s->name);
    h.i64(s->build_index);
    h.u32(static_cast<std::uint32_t>(s->roots.size()));
    for (const auto& root : s->roots) hash_object(h, *root);
  }
  const auto entries = engine.store().entries();
  h.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [key, value] : entries) {
    h.text(key);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      // The type byte separates int 0 from float 0.0, whose four value bytes are equal.
      h.u64(0, 1);
      h.u32(static_cast<std::uint32_t>(*i));
    } else {
      h.u64(1, 1);
      h.f32(std::get<float>(value));
    }
  }
  // Null physics feeds a 0 alone; physics without bodies feeds a 1 and a zero count.
  h.flag(physics != nullptr);
  if (physics) {
    const auto bodies = physics->dynamic_bodies();
    h.u32(static_cast<std::uint32_t>(bodies.size()));
    for (const DynamicBody& b : bodies) {
      h.text(b.object->path());
      h.vec(b.position);
      h.quat(b.rotation);
      h.vec(b.velocity);
      h.vec(b.angular_velocity);
    }
  }
  return h.value();
}

namespace {
// `hash`: prints the state's fingerprint, for comparing one session across runs and builds.
const bool registered = [] {
  // Runs during static initialisation to put the command in place; the bool only gives the lambda
  // something to initialise.
  ScenarioRunner::add_command("hash", [](ScenarioRunner& r, const ScenarioRunner::Words& w) {
    if (!w.empty()) r.malformed("hash takes nothing");
    const std::uint64_t hash = state_hash(r.engine(), player_of(r).physics());
    std::printf("state hash: %016llx (frame %lld)\n", static_cast<unsigned long long>(hash),
                static_cast<long long>(r.engine().frame_count()));
  });
  return true;
}();
}  // namespace

}  // namespace hl
