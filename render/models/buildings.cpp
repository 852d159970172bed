// Buildings, houses and warehouses: walls in the paint, tinted by the variant, with windows laid
// just off the walls and a roof the variant picks.
#include <algorithm>
#include <array>
#include <cmath>

#include "model_kinds.h"
#include "model_parts.h"

namespace hl::model_kinds {

using namespace model_parts;

namespace {

constexpr float kLayer = 0.04f;  // windows and doors off the wall, in metres of a large model
const glm::vec4 kWindow = rgb(0.16f, 0.22f, 0.3f);
const glm::vec4 kLitWindow = rgb(0.95f, 0.85f, 0.55f);
const glm::vec4 kFrame = rgb(0.85f, 0.85f, 0.82f);

glm::vec4 wall_colour(glm::vec4 paint, Dice& dice) {
  const std::array<glm::vec4, 5> tints{rgb(0.9f, 0.86f, 0.78f), rgb(0.72f, 0.5f, 0.4f),
                                       rgb(0.62f, 0.66f, 0.72f), rgb(0.88f, 0.8f, 0.6f),
                                       rgb(0.6f, 0.7f, 0.62f)};
  glm::vec4 tint = tints[static_cast<std::size_t>(dice.pick(static_cast<int>(tints.size())))];
  return shade(mix(paint, tint, dice.range(0.2f, 0.45f)), dice.range(0.88f, 1.08f));
}

// A window or a row of windows on a wall: `face` 0..3 is +z, +x, -z, -x; `along` runs across the
// face from its left corner seen from outside, in metres, and `half` is the wall's half width
// on that face and `out` how far out its plane stands from the middle.
struct Facade {
  MeshWriter& w;
  glm::vec2 half;  // the walls' half extents in x and z

  // `layer` 2 lies on a rect of layer 1, as a pane in its frame.
  void rect(int face, float a0, float a1, float y0, float y1, int layer = 1) const {
    const float off = kLayer * static_cast<float>(layer);
    switch (face) {
      case 0:
        w.panel(Axis::z, half.y + off, true, {a0, y0}, {a1, y1});
        return;
      case 1:
        w.panel(Axis::x, half.x + off, true, {y0, a0}, {y1, a1});
        return;
      case 2:
        w.panel(Axis::z, -half.y - off, false, {a0, y0}, {a1, y1});
        return;
      default:
        w.panel(Axis::x, -half.x - off, false, {y0, a0}, {y1, a1});
        return;
    }
  }
  float width(int face) const { return face % 2 == 0 ? half.x : half.y; }
};

}  // namespace

void building(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 31);
  const glm::vec3 n = w.nominal();
  const glm::vec2 half{n.x * 0.5f - 0.15f, n.z * 0.5f - 0.15f};
  // Consecutive variants take turns through the roofs (variant % 3: flat, flat with a stair house
  // and a tank, pitched), then the window patterns ((variant / 3) % 3: a grid, bands, strips).
  // Floors and window columns follow the metres: a storey of about 3.4 m above a taller ground
  // floor, a window every 3.2 to 4 m along a wall.
  const int roof = cycle(variant, 3);
  const float wall_top = roof == 2 ? n.y * 0.82f : roof == 1 ? n.y * 0.86f : n.y - 0.7f;
  glm::vec4 wall = wall_colour(paint, dice);
  w.paint(wall);
  w.box({-half.x, 0.0f, -half.y}, {half.x, wall_top, half.y}, roof == 2 ? no_bottom & ~py : no_bottom);

  // Windows by floor above a ground floor with a shop front at the front.
  Facade f{w, half};
  const int floors = std::max(2, static_cast<int>(std::lround((wall_top - 0.4f) / 3.4f)));
  const int pattern = cycle(variant, 3, 3);
  const float window_every = dice.range(3.2f, 4.0f);
  const float storey = (wall_top - 0.4f) / static_cast<float>(floors);
  for (int face = 0; face < 4; ++face) {
    float span = f.width(face);
    const int columns = std::max(2, static_cast<int>(std::lround(2.0f * span / window_every)));
    float cell = 2.0f * span / static_cast<float>(columns);
    if (pattern == 2) {
      w.paint(kWindow);
      for (int c = 0; c < columns; ++c) {
        float a = -span + cell * static_cast<float>(c);
        f.rect(face, a + cell * 0.3f, a + cell * 0.7f, storey * 1.2f,
               storey * static_cast<float>(floors) - 0.4f);
      }
      continue;
    }
    auto row_bottom = [&](int level) { return storey * (static_cast<float>(level) + 0.25f); };
    auto row_top = [&](int level) { return storey * (static_cast<float>(level) + 0.8f); };
    if (pattern == 1) {
      w.paint(kWindow);
      for (int level = 1; level < floors; ++level)
        f.rect(face, -span + 0.6f, span - 0.6f, row_bottom(level), row_top(level));
      continue;
    }
    // A grid: a column of glass up the wall for each window column, the wall laid over it again
    // between the rows, and a few lit panes on the glass, so that a tall wall costs its columns
    // and floors rather than every window.
    auto left = [&](int c) { return -span + cell * (static_cast<float>(c) + 0.22f); };
    auto right = [&](int c) { return -span + cell * (static_cast<float>(c) + 0.78f); };
    w.paint(kWindow);
    for (int c = 0; c < columns; ++c) f.rect(face, left(c), right(c), row_bottom(1), row_top(floors - 1));
    w.paint(wall);
    for (int level = 1; level + 1 < floors; ++level)
      f.rect(face, left(0), right(columns - 1), row_top(level), row_bottom(level + 1), 2);
    w.paint(kLitWindow, 0.35f);
    for (int level = 1; level < floors; ++level)
      for (int c = 0; c < columns; ++c)
        if (dice.next() < 0.12f) f.rect(face, left(c), right(c), row_bottom(level), row_top(level), 2);
  }
  // The shop front in panes of about 5 m.
  w.paint(kWindow);
  const int panes = std::max(1, static_cast<int>(std::lround((2.0f * half.x - 1.6f) / 5.0f)));
  const float pane = (2.0f * half.x - 1.6f) / static_cast<float>(panes);
  for (int i = 0; i < panes; ++i) {
    float a = -half.x + 0.8f + pane * static_cast<float>(i);
    f.rect(0, a + (i > 0 ? 0.15f : 0.0f), a + pane - (i + 1 < panes ? 0.15f : 0.0f), 0.3f, storey * 0.85f);
  }
  w.paint(shade(wall, 0.6f));
  w.panel(Axis::z, half.y + 2.0f * kLayer, true, {-0.7f, 0.0f}, {0.7f, storey * 0.8f});
  w.paint(shade(mix(paint, rgb(0.8f, 0.2f, 0.15f), 0.6f), 0.9f));
  w.box({-half.x + 0.5f, storey * 0.9f, half.y}, {half.x - 0.5f, storey * 0.9f + 0.2f, half.y + 0.12f},
        py | ny | pz | px | nx);

  // The roof: a parapet, a parapet with a stair house and a tank, or a pitched roof.
  w.paint(shade(wall, 0.8f));
  if (roof == 2) {
    const std::array<glm::vec2, 3> gable{{{-n.x * 0.5f, wall_top}, {n.x * 0.5f, wall_top}, {0.0f, n.y}}};
    w.paint(rgb(0.35f, 0.3f, 0.3f));
    w.prism(Axis::z, gable, -half.y - 0.1f, half.y + 0.1f);
    return;
  }
  const float lip = 0.12f, top = wall_top + 0.6f;
  w.box({-half.x - lip, wall_top - 0.6f, half.y - 0.3f}, {half.x + lip, top, half.y + lip},
        py | pz | nz | px | nx);
  w.box({-half.x - lip, wall_top - 0.6f, -half.y - lip}, {half.x + lip, top, -half.y + 0.3f},
        py | pz | nz | px | nx);
  w.box({half.x - 0.3f, wall_top - 0.6f, -half.y + 0.3f}, {half.x + lip, top, half.y - 0.3f}, py | px | nx);
  w.box({-half.x - lip, wall_top - 0.6f, -half.y + 0.3f}, {-half.x + 0.3f, top, half.y - 0.3f}, py | px | nx);
  if (roof == 1) {
    w.paint(shade(wall, 0.7f));
    w.box({-half.x * 0.6f, wall_top, -half.y * 0.5f}, {-half.x * 0.1f, n.y - 0.05f, half.y * 0.1f},
          no_bottom);
    w.paint(rgb(0.45f, 0.42f, 0.4f));
    w.frustum(Axis::y, {half.x * 0.45f, wall_top, half.y * 0.35f}, n.y - wall_top - 0.1f, {1.2f, 1.2f},
              {1.2f, 1.2f}, 6, false, true, false);
  }
}

void house(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 32);
  const glm::vec3 n = w.nominal();
  const glm::vec2 half{n.x * 0.5f - 0.4f, n.z * 0.5f - 0.4f};
  const float eaves = n.y * 0.57f;
  glm::vec4 wall = wall_colour(paint, dice);
  const std::array<glm::vec4, 4> roofs{rgb(0.62f, 0.25f, 0.18f), rgb(0.3f, 0.32f, 0.36f),
                                       rgb(0.42f, 0.3f, 0.22f), rgb(0.25f, 0.38f, 0.3f)};
  glm::vec4 tiles = roofs[static_cast<std::size_t>(dice.pick(4))];
  w.paint(wall);
  w.box({-half.x, 0.0f, -half.y}, {half.x, eaves, half.y}, no_bottom & ~py);

  // Windows with light frames, two storeys or one, and a door with a step at the front.
  Facade f{w, half};
  const int storeys = 1 + cycle(variant, 2, 2);
  const float storey = eaves / static_cast<float>(storeys);
  for (int face = 0; face < 4; ++face) {
    float span = f.width(face);
    int count = span > 3.0f ? 2 : 1;
    for (int level = 0; level < storeys; ++level) {
      for (int i = 0; i < count; ++i) {
        float c = count == 1 ? 0.0f : (i == 0 ? -span * 0.5f : span * 0.5f);
        // The front's ground floor has the door on the right.
        if (face == 0 && level == 0 && i == 1) continue;
        if (face == 0 && level == 0) c = -span * 0.55f;
        float y0 = storey * static_cast<float>(level) + storey * 0.35f, y1 = y0 + storey * 0.42f;
        w.paint(kFrame);
        f.rect(face, c - 0.65f, c + 0.65f, y0 - 0.1f, y1 + 0.1f);
        w.paint(dice.next() < 0.1f ? kLitWindow : kWindow, 0.0f);
        f.rect(face, c - 0.55f, c + 0.55f, y0, y1, 2);
      }
    }
  }
  w.paint(shade(mix(paint, rgb(0.45f, 0.3f, 0.2f), 0.7f), 0.8f));
  w.panel(Axis::z, half.y + 2.0f * kLayer, true, {0.6f, 0.0f}, {1.6f, storey * 0.8f});
  w.paint(kFrame);
  w.box({0.4f, 0.0f, half.y}, {1.8f, 0.15f, half.y + 0.3f}, py | pz | px | nx);

  // A gabled roof on two slabs over wall-coloured gable ends, or a hipped roof.
  const float ridge = n.y - 0.05f, over = 0.4f;
  const float rx = half.x + over, rz = half.y + over;
  if (cycle(variant, 2) == 0) {
    for (float s : {-1.0f, 1.0f}) {
      const std::array<glm::vec2, 4> slab{
          {{s * rx, eaves - 0.2f}, {s * rx, eaves}, {0.0f, ridge}, {0.0f, ridge - 0.2f}}};
      w.paint(tiles);
      w.prism(Axis::z, slab, -rz, rz);
    }
    w.paint(wall);
    for (float s : {-1.0f, 1.0f})
      w.tri({-half.x, eaves, s * half.y}, {half.x, eaves, s * half.y}, {0.0f, ridge - 0.22f, s * half.y},
            {0, 0, s});
  } else {
    const float ridge_half = rz - rx;
    w.paint(tiles);
    for (float s : {-1.0f, 1.0f}) {
      w.quad({s * rx, eaves, -rz}, {s * rx, eaves, rz}, {0.0f, ridge, ridge_half}, {0.0f, ridge, -ridge_half},
             {s, 1, 0});
      w.tri({-rx, eaves, s * rz}, {rx, eaves, s * rz}, {0.0f, ridge, s * ridge_half}, {0, 1, s});
    }
    w.paint(shade(tiles, 0.6f));
    w.panel(Axis::y, eaves, false, {-rx, -rz}, {rx, rz});
  }
  w.paint(shade(wall, 0.7f));
  w.box({half.x * 0.4f, eaves + 1.0f, -half.y * 0.4f}, {half.x * 0.4f + 0.6f, ridge, -half.y * 0.4f + 0.6f},
        no_bottom);
}

void warehouse(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  Dice dice(variant, 33);
  const glm::vec3 n = w.nominal();
  const glm::vec2 half{n.x * 0.5f - 0.2f, n.z * 0.5f - 0.2f};
  const int roof = cycle(variant, 3);
  const float wall_top = roof == 0 ? n.y * 0.75f : roof == 1 ? n.y * 0.7f : n.y - 0.05f;
  glm::vec4 wall = wall_colour(paint, dice);
  w.paint(wall);
  w.box({-half.x, 0.0f, -half.y}, {half.x, wall_top, half.y}, roof == 2 ? no_bottom : no_bottom & ~py);

  // Cladding in bands along the long sides, a strip of windows high up, roller doors at the
  // front and a loading dock before them.
  Facade f{w, half};
  w.paint(shade(wall, 0.88f));
  for (int i = 0; i < 5; ++i) {
    float a = -half.y + (2.0f * half.y) * (static_cast<float>(i) + 0.25f) / 5.0f;
    float b = a + (2.0f * half.y) * 0.5f / 5.0f;
    f.rect(1, a, b, 0.0f, wall_top * 0.6f);
    f.rect(3, a, b, 0.0f, wall_top * 0.6f);
  }
  w.paint(kWindow);
  f.rect(1, -half.y + 1.0f, half.y - 1.0f, wall_top * 0.68f, wall_top * 0.85f);
  f.rect(3, -half.y + 1.0f, half.y - 1.0f, wall_top * 0.68f, wall_top * 0.85f);
  // A roller door every 7 or 9 m across the front, at least two.
  const int doors = std::max(2, static_cast<int>(std::lround(2.0f * half.x / (dice.pick(2) ? 7.0f : 9.0f))));
  const float bay = 2.0f * half.x / static_cast<float>(doors);
  for (int i = 0; i < doors; ++i) {
    float c = -half.x + bay * (static_cast<float>(i) + 0.5f);
    w.paint(rgb(0.55f, 0.57f, 0.6f));
    f.rect(0, c - bay * 0.32f, c + bay * 0.32f, 1.1f, wall_top * 0.72f);
    w.paint(rgb(0.4f, 0.42f, 0.45f));
    for (float t : {0.35f, 0.55f, 0.75f}) {
      float y = 1.1f + (wall_top * 0.72f - 1.1f) * t;
      w.panel(Axis::z, half.y + 2.0f * kLayer, true, {c - bay * 0.3f, y}, {c + bay * 0.3f, y + 0.12f});
    }
  }
  w.paint(rgb(0.5f, 0.5f, 0.5f));
  w.box({-half.x + 0.5f, 0.0f, half.y}, {half.x - 0.5f, 1.1f, half.y + 0.15f}, py | pz | px | nx);

  // A shallow gable, a sawtooth of north lights, or a flat roof behind a band with skylights.
  w.paint(shade(mix(paint, rgb(0.5f, 0.52f, 0.55f), 0.7f), 0.9f));
  if (roof == 0) {
    const std::array<glm::vec2, 3> gable{{{-n.x * 0.5f, wall_top}, {n.x * 0.5f, wall_top}, {0.0f, n.y}}};
    w.prism(Axis::z, gable, -n.z * 0.5f, n.z * 0.5f);
  } else if (roof == 1) {
    constexpr int kTeeth = 4;
    const float tooth = 2.0f * half.y / kTeeth;
    for (int i = 0; i < kTeeth; ++i) {
      float z0 = -half.y + tooth * static_cast<float>(i), z1 = z0 + tooth;
      const std::array<glm::vec2, 3> saw{{{z0, wall_top}, {z1, wall_top}, {z1, n.y}}};
      w.paint(shade(mix(paint, rgb(0.5f, 0.52f, 0.55f), 0.7f), 0.9f));
      w.prism(Axis::x, saw, -half.x, half.x);
      w.paint(kWindow);
      w.panel(Axis::z, z1 + kLayer, true, {-half.x + 0.5f, wall_top + 0.3f}, {half.x - 0.5f, n.y - 0.3f});
    }
  } else {
    w.paint(rgb(0.7f, 0.85f, 0.95f));
    for (float z : {-0.5f, 0.0f, 0.5f})
      w.box({-2.0f, wall_top, z * half.y - 1.5f}, {2.0f, wall_top + 0.04f, z * half.y + 1.5f}, no_bottom);
  }
}

}  // namespace hl::model_kinds
