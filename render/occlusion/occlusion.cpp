#include "occlusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

namespace hl {
namespace {

// A point on screen, in cells, with its 1/w.
struct Projected {
  double x, y, q;
};

// How far inside every edge of an outline a cell must lie to count as covered, in cells: the
// outline is worked out in doubles, the renderer rasterises the same corners with its own
// rounding.
constexpr double kInside = 0.01;
// How much nearer than a shape's nearest point the cover must be to hide it, relative.
constexpr double kNearer = 1e-5;

double cross(const Projected& o, const Projected& a, const Projected& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex outline of `points`, anticlockwise (cells' y runs up); `points` is reordered.
int convex_hull(Projected* points, int n, Projected* hull) {
  std::sort(points, points + n,
            [](const Projected& a, const Projected& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  int k = 0;
  for (int i = 0; i < n; ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (int i = n - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  return k > 1 ? k - 1 : k;  // the last point repeats the first
}

}  // namespace

std::array<glm::vec3, 8> box_corners(const glm::mat4& model) {
  std::array<glm::vec3, 8> out;
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] =
        glm::vec3(model * glm::vec4(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f, 1.0f));
  return out;
}

std::array<int, 4> box_face(int axis, bool positive) {
  const int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3), base = positive ? 1 << axis : 0;
  return {base, base | u, base | u | v, base | v};
}

void OcclusionBuffer::begin(const glm::mat4& view_proj, glm::vec3 eye, float near, glm::ivec2 viewport,
                            int cell) {
  cell = std::max(cell, 1);
  width_ = std::max((viewport.x + cell - 1) / cell, 0);
  height_ = std::max((viewport.y + cell - 1) / cell, 0);
  // Clip space to cells: x in cells = (x / w + 1) * viewport / (2 cell), kept homogeneous.
  glm::mat4 to_cells(1.0f);
  float kx = static_cast<float>(viewport.x) / (2.0f * static_cast<float>(cell));
  float ky = static_cast<float>(viewport.y) / (2.0f * static_cast<float>(cell));
  to_cells[0][0] = kx;
  to_cells[3][0] = kx;
  to_cells[1][1] = ky;
  to_cells[3][1] = ky;
  to_cells_ = to_cells * view_proj;
  eye_ = eye;
  near_q_ = 1.0 / std::max(static_cast<double>(near), 1e-6);
  cover_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0.0f);
}

void OcclusionBuffer::add_box(const glm::mat4& model) {
  if (width_ == 0 || height_ == 0) return;
  const glm::dmat4 to_cells(to_cells_);
  const glm::dvec3 eye(eye_);
  const auto cube = box_corners(model);
  std::array<glm::dvec3, 8> world;
  std::array<glm::dvec4, 8> clip;
  for (std::size_t i = 0; i < 8; ++i) {
    world[i] = glm::dvec3(cube[i]);
    clip[i] = to_cells * glm::dvec4(world[i], 1.0);
  }
  const glm::dvec3 centre = glm::dvec3(glm::vec3(model[3]));

  // The faces that face the eye, each as the plane 1/w = a x + b y + c across the screen. Seen
  // from outside a convex body, the ray through a point enters at the farthest of these planes.
  struct Plane {
    double a, b, c;
  };
  std::array<Plane, 3> planes{};
  int front = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const std::array<int, 4> ring = box_face(axis, side == 1);
      glm::dvec3 face_centre(0.0);
      for (int c : ring) face_centre += world[static_cast<std::size_t>(c)] * 0.25;
      glm::dvec3 normal =
          glm::cross(world[static_cast<std::size_t>(ring[1])] - world[static_cast<std::size_t>(ring[0])],
                     world[static_cast<std::size_t>(ring[3])] - world[static_cast<std::size_t>(ring[0])]);
      if (glm::dot(normal, face_centre - centre) < 0.0) normal = -normal;
      if (glm::dot(normal, eye - face_centre) <= 0.0) continue;
      if (front == 3) return;  // a box shows at most three faces: this one is not a box
      // The face's corners (x, y, w) lie on a plane through clip space: n . (x, y, w) = e, so
      // 1/w = (n.x X + n.y Y + n.z) / e at the screen point (X, Y).
      auto hom = [&](int c) {
        const glm::dvec4& h = clip[static_cast<std::size_t>(c)];
        return glm::dvec3(h.x, h.y, h.w);
      };
      glm::dvec3 n = glm::cross(hom(ring[1]) - hom(ring[0]), hom(ring[3]) - hom(ring[0]));
      double e = glm::dot(n, hom(ring[0]));
      if (std::abs(e) < 1e-12 * glm::dot(n, n)) return;  // seen edge on through the eye: unusable
      planes[static_cast<std::size_t>(front++)] = {n.x / e, n.y / e, n.z / e};
    }
  }
  if (front == 0) return;  // the eye is inside

  // The outline of the part in front of the near plane (z + w >= 0): its corners there and
  // where its edges cross the plane.
  std::array<Projected, 20> points;
  int count = 0;
  auto put = [&](const glm::dvec4& h) {
    points[static_cast<std::size_t>(count++)] = {h.x / h.w, h.y / h.w, 1.0 / h.w};
  };
  for (int i = 0; i < 8; ++i) {
    const glm::dvec4& h = clip[static_cast<std::size_t>(i)];
    if (h.z + h.w >= 0.0 && h.w > 0.0) put(h);
  }
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1) {
      if (i & bit) continue;
      const glm::dvec4& a = clip[static_cast<std::size_t>(i)];
      const glm::dvec4& b = clip[static_cast<std::size_t>(i | bit)];
      double da = a.z + a.w, db = b.z + b.w;
      if ((da < 0.0) == (db < 0.0)) continue;
      glm::dvec4 h = a + (b - a) * (da / (da - db));
      if (h.w > 0.0) put(h);
    }
  if (count < 3) return;
  double q_far = points[0].q;
  for (int i = 1; i < count; ++i) q_far = std::min(q_far, points[static_cast<std::size_t>(i)].q);
  std::array<Projected, 21> hull;
  const int corners = convex_hull(points.data(), count, hull.data());
  if (corners < 3) return;

  // Each edge as a distance: inside when a x + b y + c >= 0.
  struct Edge {
    double a, b, c;
  };
  std::array<Edge, 20> edges;
  double min_y = hull[0].y, max_y = hull[0].y, min_x = hull[0].x, max_x = hull[0].x;
  for (int i = 0; i < corners; ++i) {
    const Projected& p = hull[static_cast<std::size_t>(i)];
    const Projected& r = hull[static_cast<std::size_t>((i + 1) % corners)];
    double a = -(r.y - p.y), b = r.x - p.x;
    double length = std::sqrt(a * a + b * b);
    if (length <= 0.0) return;
    a /= length;
    b /= length;
    edges[static_cast<std::size_t>(i)] = {a, b, -(a * p.x + b * p.y)};
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const int y0 = std::max(0, static_cast<int>(std::floor(std::max(min_y, -1.0))));
  const int y1 =
      std::min(height_ - 1, static_cast<int>(std::ceil(std::min(max_y, static_cast<double>(height_)))) - 1);
  const int x_lo = std::max(0, static_cast<int>(std::floor(std::max(min_x, -1.0))));
  const int x_hi =
      std::min(width_ - 1, static_cast<int>(std::ceil(std::min(max_x, static_cast<double>(width_)))) - 1);
  for (int y = y0; y <= y1; ++y) {
    // The cells of this row lying whole inside every edge: an edge's least value over the cell
    // [x, x+1] x [y, y+1] is at the corner its normal points away from.
    double lo = x_lo, hi = x_hi;
    for (int i = 0; i < corners && lo <= hi; ++i) {
      const Edge& e = edges[static_cast<std::size_t>(i)];
      double need = kInside - e.c - e.b * y - std::min(0.0, e.a) - std::min(0.0, e.b);
      if (e.a > 1e-12)
        lo = std::max(lo, std::ceil(need / e.a));
      else if (e.a < -1e-12)
        hi = std::min(hi, std::floor(need / e.a));
      else if (need > 0.0)
        hi = lo - 1;
    }
    if (!(lo <= hi)) continue;
    for (int x = static_cast<int>(lo); x <= static_cast<int>(hi); ++x) {
      // Where a ray enters the box, as 1/w: its least over the cell, and a bound on its most.
      double entry = 0.0, entry_most = 0.0;
      for (int f = 0; f < front; ++f) {
        const Plane& p = planes[static_cast<std::size_t>(f)];
        double at = p.a * x + p.b * y + p.c;
        double least = at + std::min(0.0, p.a) + std::min(0.0, p.b);
        double most = at + std::max(0.0, p.a) + std::max(0.0, p.b);
        entry = f == 0 ? least : std::min(entry, least);
        entry_most = f == 0 ? most : std::min(entry_most, most);
      }
      // A ray that would enter before the near plane starts inside the box: the view sees
      // through it there.
      if (entry_most >= near_q_) continue;
      // Nothing of the body lies farther than its farthest corner.
      double q = std::max(q_far, entry);
      float& cell = cover_[static_cast<std::size_t>(y * width_ + x)];
      cell = std::max(cell, static_cast<float>(q));
    }
  }
}

bool OcclusionBuffer::hidden(std::span<const glm::vec3> corners) const {
  if (corners.empty() || width_ == 0 || height_ == 0) return false;
  const glm::dmat4 to_cells(to_cells_);
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0, q_near = 0;
  bool first = true;
  for (const glm::vec3& c : corners) {
    glm::dvec4 h = to_cells * glm::dvec4(glm::dvec3(c), 1.0);
    if (h.z + h.w <= 0.0 || h.w <= 0.0) return false;
    double x = h.x / h.w, y = h.y / h.w, q = 1.0 / h.w;
    if (first) {
      min_x = max_x = x;
      min_y = max_y = y;
      q_near = q;
      first = false;
    } else {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
      q_near = std::max(q_near, q);
    }
  }
  if (max_x < 0.0 || max_y < 0.0 || min_x >= width_ || min_y >= height_) return false;
  const int x0 = std::max(0, static_cast<int>(std::floor(min_x - 1e-3)));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::floor(max_x + 1e-3)));
  const int y0 = std::max(0, static_cast<int>(std::floor(min_y - 1e-3)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::floor(max_y + 1e-3)));
  const double needed = q_near * (1.0 + kNearer);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (static_cast<double>(cover_[static_cast<std::size_t>(y * width_ + x)]) <= needed) return false;
  return true;
}

}  // namespace hl
