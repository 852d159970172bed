// Trees, bushes and rocks, and the street's furniture: lamp posts, traffic lights, fences,
// benches, cones, barriers, chevron signs and bollards. Each is laid out in metres at a usual
// size and mapped into the unit box; the variant shapes the plants and rocks.
#include <array>
#include <cmath>

#include "model_kinds.h"
#include "model_parts.h"

namespace hl::model_kinds {

using namespace model_parts;

namespace {

const glm::vec4 kBark = rgb(0.36f, 0.25f, 0.16f);
const glm::vec4 kPole = rgb(0.32f, 0.34f, 0.36f);
const glm::vec4 kDark = rgb(0.12f, 0.12f, 0.13f);
const glm::vec4 kWhite = rgb(0.93f, 0.93f, 0.9f);
const glm::vec4 kRed = rgb(0.82f, 0.1f, 0.08f);
// Metres by which a flat marking stands off the surface behind it; at the same depth the two would
// flicker.
constexpr float kLayer = 0.01f;

// Leaves: the paint when it is green enough to be foliage, else a green the variant tints.
glm::vec4 leaves(glm::vec4 paint, Dice& dice) {
  // Green must beat both red and blue, so a grey paint also falls back to the built-in green.
  glm::vec4 base = paint.g > paint.r && paint.g > paint.b ? paint : rgb(0.24f, 0.5f, 0.2f);
  return shade(mix(base, rgb(0.45f, 0.55f, 0.15f), dice.range(0.0f, 0.35f)), dice.range(0.85f, 1.1f));
}

}  // namespace

void tree(const Job& job) {
  // A round crown, a tall narrow one or a cluster of three, by turns of the variant.
  MeshWriter& w = job.w;
  // Each plant and the rock have their own salt, so one variant does not draw the same numbers for
  // all of them.
  Dice dice(job.variant, 21);
  const int style = cycle(job.variant, 3);
  // The trunk runs 0.3 m further, to end inside the crown, which hides its open top: the tall
  // crown starts near 1.5 m and its trunk ends at 1.9 m.
  const float trunk = style == 1 ? 1.6f : 2.5f;
  w.paint(kBark);
  w.frustum(Axis::y, {0, 0, 0}, trunk + 0.3f, {0.24f, 0.24f}, {0.14f, 0.14f}, 6, false, false, false);
  const glm::vec4 green = leaves(job.paint, dice);
  w.paint(green);
  if (style == 1) {
    // The top is at 5.8 m and jitter adds at most 0.17 m, which stays within the design height of
    // 6 m.
    w.ellipsoid({0, 3.65f, 0}, {1.1f, 2.15f, 1.1f}, 6, 5, 0.08f, &dice);
    return;
  }
  if (style == 2) {
    for (int i = 0; i < 3; ++i) {
      // Steps of 2.1 radians are close to a third of a turn, so the three clumps surround the
      // trunk while climbing 0.6 m each.
      float angle = 2.1f * static_cast<float>(i) + dice.range(-0.3f, 0.3f);
      float r = dice.range(0.95f, 1.1f), y = 3.3f + 0.6f * static_cast<float>(i);
      w.paint(shade(green, 0.9f + 0.07f * static_cast<float>(i)));
      w.ellipsoid({0.65f * std::cos(angle), y, 0.65f * std::sin(angle)}, {r, r * 0.9f, r}, 6, 4, 0.1f, &dice);
    }
    return;
  }
  // Raising the centre shortens the crown by as much, so the crest stays at 5.6 m before jitter
  // while the underside rises from 1.8 m to as much as 2.4 m.
  const float top = dice.range(0.0f, 0.3f);
  w.ellipsoid({0, 3.7f + top, 0}, {1.7f, 1.9f - top, 1.7f}, 7, 4, 0.1f, &dice);
  // This draw follows those for the crown's jitter, so changing that crown's slices or stacks also
  // changes which variants get the second clump.
  if (dice.next() < 0.6f) {
    w.paint(shade(green, 0.85f));
    w.ellipsoid({dice.range(-0.6f, 0.6f), 2.9f, dice.range(-0.5f, 0.5f)}, {1.0f, 0.9f, 1.0f}, 6, 3, 0.1f,
                &dice);
  }
}

void pine(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 22);
  w.paint(kBark);
  w.frustum(Axis::y, {0, 0, 0}, 1.6f, {0.2f, 0.2f}, {0.14f, 0.14f}, 6, false, false, false);
  glm::vec4 green = shade(leaves(paint, dice), 0.75f);
  int tiers = 3 + dice.pick(2);
  // Three tiers give steps of 1.4 m, four give 1.12 m.
  float step = 5.6f / static_cast<float>(tiers + 1);
  for (int i = 0; i < tiers; ++i) {
    float base = 1.1f + step * static_cast<float>(i);
    float r = 1.45f * (1.0f - 0.18f * static_cast<float>(i));
    // A tier is 1.8 steps high, so its point is hidden in the next one: with three tiers the first
    // ends at 3.62 m and the second starts at 2.5 m. The last always ends at 6.95 m, just under
    // the design height.
    float height = i + 1 == tiers ? 6.95f - base : step * 1.8f;
    w.paint(shade(green, 1.0f + 0.06f * static_cast<float>(i)));
    w.frustum(Axis::y, {0, base, 0}, height, {r, r}, {0.0f, 0.0f}, 7, true, false, false);
  }
}

void bush(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 23);
  glm::vec4 green = leaves(paint, dice);
  int clumps = 2 + dice.pick(2);
  for (int i = 0; i < clumps; ++i) {
    w.paint(shade(green, dice.range(0.85f, 1.05f)));
    // The largest clump, 0.48 m, tops out at 0.96 m plus about 0.02 m of jitter, and reaches at
    // most 0.79 m sideways, so it fits the design size of 1.6 by 1 m.
    float r = dice.range(0.38f, 0.48f);
    w.ellipsoid({dice.range(-0.28f, 0.28f), r * 1.05f, dice.range(-0.28f, 0.28f)}, {r, r * 0.95f, r}, 6, 3,
                0.05f, &dice);
  }
}

void rock(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 24);
  // A nearly black paint, its channels adding up to 0.3 or less, gives way to grey.
  glm::vec4 stone = paint.r + paint.g + paint.b > 0.3f ? paint : rgb(0.5f, 0.5f, 0.48f);
  w.paint(shade(stone, dice.range(0.85f, 1.1f)));
  // The radii leave room for the 12% jitter: 0.44 m becomes at most 0.493 m, inside the half width
  // of 0.5 m.
  w.ellipsoid({0, 0.35f, 0}, {0.44f, 0.3f, 0.44f}, 7, 4, 0.12f, &dice);
}

void lamp_post(const Job& job) {
  MeshWriter& w = job.w;
  // The pole stands at the back; the arm reaches ahead (+z) over the road.
  w.paint(kPole);
  w.box({-0.18f, 0.0f, -1.08f}, {0.18f, 0.5f, -0.72f}, no_bottom);
  w.frustum(Axis::y, {0, 0.5f, -0.9f}, 6.3f, {0.1f, 0.1f}, {0.07f, 0.07f}, 6, false, true, true);
  // The arm starts inside the pole and ends inside the lamp head, so neither joint shows a gap.
  w.box({-0.05f, 6.55f, -0.95f}, {0.05f, 6.68f, 0.55f});
  w.paint(kDark);
  w.box({-0.22f, 6.45f, 0.45f}, {0.22f, 6.72f, 1.08f});
  w.paint(rgb(1.0f, 0.93f, 0.7f), 1.0f);
  w.panel(Axis::y, 6.45f - kLayer, false, {-0.18f, 0.5f}, {0.18f, 1.03f});
}

void traffic_light(const Job& job) {
  MeshWriter& w = job.w;
  const int variant = job.variant;
  // The lamps look ahead (+z); the variant picks which one is lit.
  w.paint(kPole);
  w.frustum(Axis::y, {0, 0, 0}, 3.0f, {0.08f, 0.08f}, {0.08f, 0.08f}, 6, false, false, true);
  w.paint(kDark);
  w.box({-0.22f, 3.0f, -0.2f}, {0.22f, 4.3f, 0.12f});
  // The second remainder brings negatives into 0..2: variant -1 lights lamp 2, the green one at
  // the bottom.
  int lit = ((variant % 3) + 3) % 3;
  const std::array<glm::vec4, 3> colours{rgb(0.95f, 0.12f, 0.08f), rgb(1.0f, 0.65f, 0.05f),
                                         rgb(0.1f, 0.9f, 0.3f)};
  for (int i = 0; i < 3; ++i) {
    float y = 3.98f - 0.4f * static_cast<float>(i);
    w.paint(i == lit ? colours[i] : shade(colours[i], 0.25f), i == lit ? 1.0f : 0.0f);
    // The lens stands 4 cm out of the housing's front at 0.12, so only its front cap is drawn.
    w.frustum(Axis::z, {0, y, 0.12f}, 0.04f, {0.13f, 0.13f}, {0.13f, 0.13f}, 6, false, true, false);
    w.paint(kDark);
    w.box({-0.17f, y + 0.13f, 0.12f}, {0.17f, y + 0.17f, 0.28f}, py | ny | pz);
  }
}

void fence(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  // One panel across x; the variant picks rails or pickets.
  const glm::vec4 wood = paint;
  w.paint(shade(wood, 0.8f));
  // The posts reach exactly x = -1 and 1, so panels set side by side at the design width meet
  // without a gap.
  for (float x : {-0.94f, 0.94f}) w.box({x - 0.06f, 0.0f, -0.05f}, {x + 0.06f, 1.1f, 0.05f}, no_bottom);
  w.paint(wood);
  // Compared with zero, not one, because the remainder of a negative odd variant is -1.
  const bool pickets = variant % 2 != 0;
  // Rails run from post to post, so their end faces would be hidden and are left out.
  for (float y : {0.3f, 0.8f}) w.box({-0.88f, y, -0.03f}, {0.88f, y + 0.1f, 0.03f}, py | ny | pz | nz);
  if (pickets) {
    w.paint(shade(wood, 1.1f));
    for (int i = 0; i < 6; ++i) {
      float x = -0.75f + 0.3f * static_cast<float>(i);
      w.box({x - 0.05f, 0.05f, 0.03f}, {x + 0.05f, 1.0f, 0.05f}, no_bottom);
    }
  }
}

void bench(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  w.paint(kDark);
  for (float x : {-0.75f, 0.75f}) {
    w.box({x - 0.04f, 0.0f, -0.22f}, {x + 0.04f, 0.45f, -0.16f}, no_bottom);
    // The rear legs rise past the seat to 0.88 m to carry the back slats, while the front ones
    // stop under the seat; the open side looks to -z.
    w.box({x - 0.04f, 0.0f, 0.16f}, {x + 0.04f, 0.88f, 0.24f}, no_bottom);
  }
  w.paint(paint);
  for (float z : {-0.2f, 0.0f}) w.box({-0.9f, 0.45f, z - 0.09f}, {0.9f, 0.5f, z + 0.09f});
  for (float y : {0.58f, 0.76f}) w.box({-0.9f, y, 0.24f}, {0.9f, y + 0.11f, 0.29f});
}

void cone(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  glm::vec4 orange = paint.r > 0.5f ? paint : rgb(1.0f, 0.42f, 0.05f);
  w.paint(orange);
  w.box({-0.2f, 0.0f, -0.2f}, {0.2f, 0.04f, 0.2f}, no_bottom);
  // The three sections meet at 0.3 and 0.45 m with equal radii, 0.11 and 0.08, so only the tip
  // needs a cap. They end at 0.7 m, the design height.
  w.frustum(Axis::y, {0, 0.04f, 0}, 0.26f, {0.15f, 0.15f}, {0.11f, 0.11f}, 8, false, false, true);
  w.paint(kWhite);
  w.frustum(Axis::y, {0, 0.3f, 0}, 0.15f, {0.11f, 0.11f}, {0.08f, 0.08f}, 8, false, false, true);
  w.paint(orange);
  w.frustum(Axis::y, {0, 0.45f, 0}, 0.25f, {0.08f, 0.08f}, {0.03f, 0.03f}, 8, false, true, true);
}

void barrier(const Job& job) {
  MeshWriter& w = job.w;
  // A red and white beam across x on two legs.
  w.paint(kDark);
  for (float x : {-0.85f, 0.85f}) {
    w.box({x - 0.05f, 0.0f, -0.15f}, {x + 0.05f, 0.06f, 0.15f}, no_bottom);
    w.box({x - 0.04f, 0.06f, -0.04f}, {x + 0.04f, 0.72f, 0.04f}, px | nx | pz | nz);
  }
  constexpr int kStripes = 6;
  for (int i = 0; i < kStripes; ++i) {
    float x0 = -1.0f + 2.0f * static_cast<float>(i) / kStripes, x1 = x0 + 2.0f / kStripes;
    w.paint(i % 2 ? kWhite : kRed);
    // Only the outermost stripes have an end face; between neighbours it would be hidden.
    unsigned faces = py | ny | pz | nz | (i == 0 ? nx : 0u) | (i + 1 == kStripes ? px : 0u);
    w.box({x0, 0.72f, -0.07f}, {x1, 1.0f, 0.07f}, faces);
  }
}

void chevron_sign(const Job& job) {
  MeshWriter& w = job.w;
  // The board faces +z; its chevrons point to +x, or to -x for an odd variant (the way to steer
  // on the other side of a bend).
  const float to = cycle(job.variant, 2) == 0 ? 1.0f : -1.0f;
  w.paint(kPole);
  for (float x : {-0.6f, 0.6f})
    w.box({x - 0.04f, 0.0f, -0.07f}, {x + 0.04f, 0.8f, -0.01f}, px | nx | pz | nz);
  w.paint(kWhite);
  w.box({-0.8f, 0.7f, -0.05f}, {0.8f, 1.6f, 0.05f});
  w.paint(kRed);
  const float z = 0.05f + kLayer;
  for (int i = 0; i < 3; ++i) {
    // The chevrons start at -0.55, -0.13 and 0.29; the last point reaches 0.69, inside the board's
    // edge at 0.8.
    float x = -0.55f + 0.42f * static_cast<float>(i);
    const glm::vec3 out{0, 0, 1};
    // Each chevron is two slanted bars meeting at its point.
    auto bar = [&](glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
      // Mirroring x reverses the order of the corners, but quad winds by the outward direction, so
      // both variants face +z.
      auto at = [&](glm::vec2 p) { return glm::vec3(to * p.x, p.y, z); };
      w.quad(at(a), at(b), at(c), at(d), out);
    };
    bar({x, 0.78f}, {x + 0.18f, 0.78f}, {x + 0.4f, 1.15f}, {x + 0.22f, 1.15f});
    bar({x + 0.22f, 1.15f}, {x + 0.4f, 1.15f}, {x + 0.18f, 1.52f}, {x, 1.52f});
  }
}

void bollard(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  w.paint(paint);
  w.frustum(Axis::y, {0, 0, 0}, 0.75f, {0.11f, 0.11f}, {0.1f, 0.1f}, 8, false, false, true);
  // The cap starts at 0.9 m, leaving 0.15 m above the post for the white band, whose radius of 0.1
  // matches both neighbours.
  w.frustum(Axis::y, {0, 0.9f, 0}, 0.1f, {0.1f, 0.1f}, {0.04f, 0.04f}, 8, false, true, true);
  w.paint(kWhite, 0.35f);
  w.frustum(Axis::y, {0, 0.75f, 0}, 0.15f, {0.1f, 0.1f}, {0.1f, 0.1f}, 8, false, false, true);
}

}  // namespace hl::model_kinds
