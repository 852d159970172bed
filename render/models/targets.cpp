// What the player drives to, glowing so that it is seen from afar: rings at drop points and
// finish areas, arrows at turns, beacons; and water with its shore.
#include <array>
#include <cmath>

#include "model_kinds.h"
#include "model_parts.h"

namespace hl::model_kinds {

using namespace model_parts;

void marker_ring(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const glm::vec3 n = w.nominal();
  const float outer = n.x * 0.5f - 0.02f;
  w.paint(paint, 1.0f);
  w.ring({0, 0, 0}, outer - 0.3f, outer, n.y * 0.3f, 20);
  // A thinner ring floating above the first one, so that the marker stands out over traffic.
  w.paint(shade(paint, 1.2f), 1.0f);
  w.ring({0, n.y * 0.75f, 0}, outer - 0.15f, outer - 0.05f, n.y * 0.25f, 20);
  // Four posts between them, at the diagonals, so that it reads as one marker from afar.
  const float r = outer - 0.1f, half = 0.06f;
  for (float angle : {0.785f, 2.356f, 3.927f, 5.498f}) {
    glm::vec3 c{r * std::cos(angle), 0.0f, r * std::sin(angle)};
    w.box({c.x - half, n.y * 0.3f, c.z - half}, {c.x + half, n.y * 0.75f, c.z + half}, px | nx | pz | nz);
  }
}

void arrow(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const bool standing = arrow_stands(job.variant);
  // The shaft reaches into the head, so that the two never share a face.
  const glm::vec3 n = w.nominal();
  const float back = -n.z * 0.5f, tip = n.z * 0.5f, neck = n.z * 0.05f;
  w.paint(paint, 0.9f);
  if (standing) {
    const float mid = n.y * 0.5f;
    const std::array<glm::vec2, 4> shaft{{{back, mid - n.y * 0.16f},
                                          {neck + 0.3f, mid - n.y * 0.16f},
                                          {neck + 0.3f, mid + n.y * 0.16f},
                                          {back, mid + n.y * 0.16f}}};
    const std::array<glm::vec2, 3> head{{{neck, 0.02f * n.y}, {tip, mid}, {neck, 0.98f * n.y}}};
    w.prism(Axis::x, shaft, -n.x * 0.3f, n.x * 0.3f);
    w.prism(Axis::x, head, -n.x * 0.5f, n.x * 0.5f);
    return;
  }
  const std::array<glm::vec2, 4> shaft{
      {{-n.x * 0.22f, back}, {n.x * 0.22f, back}, {n.x * 0.22f, neck + 0.3f}, {-n.x * 0.22f, neck + 0.3f}}};
  const std::array<glm::vec2, 3> head{{{-n.x * 0.5f, neck}, {n.x * 0.5f, neck}, {0.0f, tip}}};
  w.prism(Axis::y, shaft, 0.0f, n.y * 0.9f);
  w.prism(Axis::y, head, 0.0f, n.y);
}

void beacon(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const glm::vec3 n = w.nominal();
  const float r = n.x * 0.5f;
  w.paint(shade(paint, 0.5f));
  w.frustum(Axis::y, {0, 0, 0}, n.y * 0.02f, {r, r}, {r * 0.9f, r * 0.9f}, 8, false, true, false);
  w.paint(paint, 1.0f);
  w.frustum(Axis::y, {0, n.y * 0.02f, 0}, n.y * 0.98f, {r * 0.55f, r * 0.55f}, {r * 0.35f, r * 0.35f}, 8,
            false, true, true);
  w.paint(shade(paint, 1.3f), 1.0f);
  for (float y : {0.3f, 0.6f}) {
    float k = 0.55f - 0.2f * y;
    w.frustum(Axis::y, {0, n.y * y, 0}, n.y * 0.03f, {r * (k + 0.08f), r * (k + 0.08f)},
              {r * (k + 0.08f), r * (k + 0.08f)}, 8, true, true, false);
  }
}

void water(const Job& job) {
  MeshWriter& w = job.w;
  const glm::vec4 paint = job.paint;
  const int variant = job.variant;
  // A grid of gentle wave facets, sandy at its edge, on a skirt down to the ground.
  Dice dice(variant, 41);
  const glm::vec3 n = w.nominal();
  constexpr int kCells = 8;
  const glm::vec4 sand = rgb(0.76f, 0.7f, 0.5f);
  const glm::vec4 shallow = mix(paint, sand, 0.45f);
  const float level = n.y * 0.85f;
  std::array<std::array<glm::vec3, kCells + 1>, kCells + 1> grid{};
  for (int i = 0; i <= kCells; ++i) {
    for (int j = 0; j <= kCells; ++j) {
      bool edge = i == 0 || j == 0 || i == kCells || j == kCells;
      float x = n.x * (static_cast<float>(i) / kCells - 0.5f),
            z = n.z * (static_cast<float>(j) / kCells - 0.5f);
      float y = edge ? level : level + n.y * dice.range(-0.1f, 0.12f);
      grid[i][j] = {x, y, z};
    }
  }
  auto edge_count = [](int i, int j) { return (i == 0 || i == kCells) + (j == 0 || j == kCells); };
  const glm::vec3 up{0, 1, 0};
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      int shore = edge_count(i, j) + edge_count(i + 1, j) + edge_count(i, j + 1) + edge_count(i + 1, j + 1);
      glm::vec4 colour = shore >= 2 ? sand : shore == 1 ? shallow : shade(paint, dice.range(0.92f, 1.06f));
      w.paint(colour);
      // Alternate the diagonal so that the facets do not all lean one way.
      if ((i + j) % 2 == 0) {
        w.tri(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], up);
        w.tri(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1], up);
      } else {
        w.tri(grid[i][j], grid[i + 1][j], grid[i][j + 1], up);
        w.tri(grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1], up);
      }
    }
  }
  w.paint(shade(sand, 0.8f));
  const float hx = n.x * 0.5f, hz = n.z * 0.5f;
  w.box({-hx, 0.0f, -hz}, {hx, level, hz}, px | nx | pz | nz);
}

}  // namespace hl::model_kinds
