/*
 * Finds a way for a vehicle across the ground and drives it there frame by frame. ground_obstacles
 * turns the scenes' solid boxes into footprints; plan_route paints them on a grid, searches it
 * with A* and thins the cells found to a few corners. Autopilot keeps that route between frames:
 * start sets the goal and plans, and drive follows the route, planning again after drifting off it
 * or backing up. start must come before drive, which reads the route without checking that it has
 * points.
 */
#include "autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

#include "hl/engine.h"

namespace hl {
namespace {

constexpr float kBandTop = 2.5f;  // m above the wheels: taller than any vehicle drives under

// `moving` is passed down the tree, so a collider on a child of a rigid body or waypoint follower
// is left out as well. An inactive object ends the walk for everything below it.
void collect(GameObject& o, bool moving, float lo, float hi, std::vector<Footprint>& out) {
  if (!o.active_in_hierarchy()) return;
  moving = moving || o.get_component<RigidBody>() || o.get_component<WaypointFollower>();
  if (!moving) {
    for (const auto& c : o.components()) {
      auto* col = dynamic_cast<BoxCollider*>(c.get());
      if (!col || !col->enabled() || col->is_trigger) continue;
      glm::mat4 m = o.world_matrix();
      // The lengths of the matrix columns are the world scale, parents included.
      glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                      glm::length(glm::vec3(m[2])));
      Footprint f;
      f.center = glm::vec3(m * glm::vec4(col->center, 1.0f));
      f.rotation = o.rotation();
      // abs() keeps the half sizes positive under a mirrored (negative) scale; the reach and
      // overlap tests depend on that.
      f.half = glm::abs(col->size * scale) * 0.5f;
      // The vertical reach of the box, whatever its rotation.
      glm::mat3 r = glm::mat3_cast(f.rotation);
      // Each box axis adds its vertical share. A box with half sizes y 0.5 and z 2, pitched 30
      // degrees, reaches 0.5 * 0.87 + 2 * 0.5 = 1.43 m up and down from its centre.
      float reach = std::abs(r[0].y) * f.half.x + std::abs(r[1].y) * f.half.y + std::abs(r[2].y) * f.half.z;
      // Drops boxes wholly below or above the band, such as a low kerb that is driven over or a
      // bridge deck well overhead.
      if (f.center.y + reach < lo || f.center.y - reach > hi) continue;
      out.push_back(f);
    }
  }
  for (const auto& child : o.children()) collect(*child, moving, lo, hi, out);
}

// Brings an angle into -180 to 180, so a turn goes the short way round: 350 becomes -10.
float wrap_degrees(float a) { return std::remainder(a, 360.0f); }

// The ground as cells, row by row. Grid x is world x and grid y is world z; `origin` is the corner
// with the lowest of both.
struct Grid {
  glm::vec2 origin;
  float cell;
  int w, h;
  std::vector<std::uint8_t> cost;  // 0 free, 255 blocked, else extra cost
  [[nodiscard]] int index(int x, int y) const { return y * w + x; }
  // Points off the grid land on the nearest edge cell, so the result can be used as an index at
  // once. blocked() has no such guard and needs a cell inside the grid.
  [[nodiscard]] glm::ivec2 cell_of(glm::vec2 p) const {
    glm::vec2 c = (p - origin) / cell;
    return {std::clamp(static_cast<int>(std::floor(c.x)), 0, w - 1),
            std::clamp(static_cast<int>(std::floor(c.y)), 0, h - 1)};
  }
  [[nodiscard]] glm::vec2 centre(glm::ivec2 c) const { return origin + (glm::vec2(c) + 0.5f) * cell; }
  [[nodiscard]] bool blocked(glm::ivec2 c) const {
    return cost[static_cast<std::size_t>(index(c.x, c.y))] == 255;
  }
};

// Raises the cost of the cells whose centre lies within `grow` metres of the box, measured along
// the box's own axes.
void mark(Grid& g, const Footprint& f, float grow, std::uint8_t value) {
  glm::quat inv = glm::inverse(f.rotation);
  glm::mat3 r = glm::mat3_cast(f.rotation);
  // Half the width and depth of the upright rectangle round the turned box. It only limits which
  // cells are tested; the exact test follows in the box's own frame.
  float rx = std::abs(r[0].x) * f.half.x + std::abs(r[1].x) * f.half.y + std::abs(r[2].x) * f.half.z + grow;
  float rz = std::abs(r[0].z) * f.half.x + std::abs(r[1].z) * f.half.y + std::abs(r[2].z) * f.half.z + grow;
  glm::ivec2 a = g.cell_of({f.center.x - rx, f.center.z - rz});
  glm::ivec2 b = g.cell_of({f.center.x + rx, f.center.z + rz});
  for (int y = a.y; y <= b.y; ++y)
    for (int x = a.x; x <= b.x; ++x) {
      glm::vec2 c = g.centre({x, y});
      glm::vec3 local = inv * (glm::vec3(c.x, f.center.y, c.y) - f.center);
      if (std::abs(local.x) > f.half.x + grow || std::abs(local.z) > f.half.z + grow) continue;
      auto& v = g.cost[static_cast<std::size_t>(g.index(x, y))];
      // Taking the larger value keeps a blocked cell blocked when a neighbour's comfort zone
      // overlaps it, and overlapping zones do not add up.
      v = std::max(v, value);
    }
}

// Whether the straight line between two cells crosses no blocked cell.
bool clear_line(const Grid& g, glm::ivec2 a, glm::ivec2 b) {
  glm::vec2 pa = glm::vec2(a) + 0.5f, pb = glm::vec2(b) + 0.5f;
  float len = glm::length(pb - pa);
  int steps = std::max(1, static_cast<int>(std::ceil(len * 2.0f)));
  for (int i = 0; i <= steps; ++i) {
    glm::vec2 p = glm::mix(pa, pb, static_cast<float>(i) / static_cast<float>(steps));
    glm::ivec2 c(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    if (g.blocked(c)) return false;
  }
  return true;
}

}  // namespace

std::vector<Footprint> ground_obstacles(Engine& engine, float ground_y, const AutopilotSettings& s) {
  std::vector<Footprint> out;
  for (Scene* sc : engine.scenes())
    if (sc)
      for (const auto& r : sc->roots) collect(*r, false, ground_y + s.step_height, ground_y + kBandTop, out);
  return out;
}

std::vector<glm::vec2> plan_route(glm::vec2 from, glm::vec2 to, const std::vector<Footprint>& obstacles,
                                  float half_width, const AutopilotSettings& s) {
  // Only this rectangle is searched, so a detour leading further out than the margin is not found.
  glm::vec2 lo = glm::min(from, to) - s.margin;
  glm::vec2 hi = glm::max(from, to) + s.margin;
  // Each coarsening by 1.5 cuts the cell count by 2.25: 800 by 800 m is 640,000 cells at 1 m, over
  // the default limit, and about 284,000 at 1.5 m.
  float cell = s.cell;
  glm::vec2 span = hi - lo;
  while ((span.x / cell) * (span.y / cell) > s.max_cells) cell *= 1.5f;
  Grid g{lo,
         cell,
         std::max(1, static_cast<int>(std::ceil(span.x / cell))),
         std::max(1, static_cast<int>(std::ceil(span.y / cell))),
         {}};
  g.cost.assign(static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h), 0);
  // Growing the solids by half the vehicle's width lets the search treat the vehicle as a point.
  // With half width 1 and the default settings, cells within 1.5 m are blocked and those up to 3.5
  // m cost extra.
  float keep = half_width + s.clearance;
  for (const auto& f : obstacles) mark(g, f, keep + s.comfort, 4);
  for (const auto& f : obstacles) mark(g, f, keep, 255);
  glm::ivec2 start = g.cell_of(from), goal = g.cell_of(to);
  // The vehicle may stand where the margin says it should not; its own cell and the goal's are
  // always passable.
  g.cost[static_cast<std::size_t>(g.index(start.x, start.y))] = 0;
  g.cost[static_cast<std::size_t>(g.index(goal.x, goal.y))] = 0;

  // A* over eight neighbours, costs in cells.
  const std::size_t n = g.cost.size();
  std::vector<float> dist(n, std::numeric_limits<float>::infinity());
  // -1 marks a cell not reached. The start keeps it too, so the test after the search has to allow
  // for start and goal sharing a cell.
  std::vector<int> came(n, -1);
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  // The cost over open ground with diagonal steps: 3 across and 1 down is 3.41. It never exceeds
  // the real cost, as a step costs at least its length, so the route is final once the goal is
  // popped.
  auto h = [&](glm::ivec2 c) {
    glm::vec2 d = glm::abs(glm::vec2(c - goal));
    return std::max(d.x, d.y) + 0.41421356f * std::min(d.x, d.y);
  };
  int si = g.index(start.x, start.y), gi = g.index(goal.x, goal.y);
  dist[static_cast<std::size_t>(si)] = 0.0f;
  open.push({h(start), si});
  while (!open.empty()) {
    auto [f, i] = open.top();
    open.pop();
    if (i == gi) break;
    glm::ivec2 c(i % g.w, i / g.w);
    float d0 = dist[static_cast<std::size_t>(i)];
    // A cell is pushed again when a shorter way to it turns up, and the old entry stays queued.
    // The small tolerance keeps rounding from discarding a good one.
    if (f - h(c) > d0 + 1e-3f) continue;  // a stale entry
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (!dx && !dy) continue;
        glm::ivec2 nc = c + glm::ivec2(dx, dy);
        if (nc.x < 0 || nc.y < 0 || nc.x >= g.w || nc.y >= g.h || g.blocked(nc)) continue;
        // No cutting corners between two blocked cells.
        if (dx && dy && (g.blocked({c.x + dx, c.y}) || g.blocked({c.x, c.y + dy}))) continue;
        int ni = g.index(nc.x, nc.y);
        // A cell of cost 4 makes a step five times as dear, so the search accepts a fair detour to
        // stay out of the comfort zone but still uses it in a narrow gap.
        float step = (dx && dy ? 1.41421356f : 1.0f) * (1.0f + g.cost[static_cast<std::size_t>(ni)]);
        if (d0 + step < dist[static_cast<std::size_t>(ni)]) {
          dist[static_cast<std::size_t>(ni)] = d0 + step;
          came[static_cast<std::size_t>(ni)] = i;
          open.push({d0 + step + h(nc), ni});
        }
      }
  }
  if (came[static_cast<std::size_t>(gi)] < 0 && gi != si) return {from, to};
  std::vector<glm::ivec2> cells;
  for (int i = gi; i >= 0; i = came[static_cast<std::size_t>(i)]) {
    cells.push_back({i % g.w, i / g.w});
    if (i == si) break;
  }
  std::reverse(cells.begin(), cells.end());
  // Keep only the corners: from each kept cell, the furthest cell still in plain sight, and never
  // further along than the comfort zone allows (so the route keeps to the road's middle).
  std::vector<glm::vec2> route{from};
  std::size_t at = 0;
  while (at + 1 < cells.size()) {
    // The next cell is taken even if it is uncomfortable, so the loop moves on each time round.
    std::size_t next = at + 1;
    for (std::size_t j = at + 2; j < cells.size(); ++j) {
      if (!clear_line(g, cells[at], cells[j])) break;
      bool comfortable = g.cost[static_cast<std::size_t>(g.index(cells[j].x, cells[j].y))] == 0 ||
                         g.cost[static_cast<std::size_t>(g.index(cells[at].x, cells[at].y))] != 0;
      if (comfortable) next = j;
    }
    at = next;
    // The last cell is left out because `to` itself is added below; together with `from` this
    // gives at least two points, which drive counts on.
    if (at + 1 < cells.size()) route.push_back(g.centre(cells[at]));
  }
  route.push_back(to);
  return route;
}

namespace {
glm::vec2 ground(const glm::vec3& p) { return {p.x, p.z}; }

// Half the width of the widest box on the vehicle's own object, and never under 1 m. Boxes on
// child objects are not looked at.
float half_width_of(const DrivingController& vehicle) {
  float w = 1.0f;
  const GameObject& o = vehicle.object();
  for (const auto& c : o.components())
    if (auto* col = dynamic_cast<BoxCollider*>(c.get()))
      w = std::max(w, col->size.x * std::abs(o.local_scale.x) * 0.5f);
  return w;
}
}  // namespace

void Autopilot::start(Engine& engine, const DrivingController& vehicle, const BoxCollider& target) {
  glm::mat4 m = target.object().world_matrix();
  start(engine, vehicle, glm::vec3(m * glm::vec4(target.center, 1.0f)));
}

void Autopilot::start(Engine& engine, const DrivingController& vehicle, glm::vec3 target) {
  goal_ = ground(target);
  replans_ = 0;
  plan(engine, vehicle);
}

void Autopilot::plan(Engine& engine, const DrivingController& vehicle) {
  glm::vec3 p = vehicle.object().position();
  // Obstacles are gathered anew for each plan, at the vehicle's present height, so changes in the
  // scene since the last plan are taken in.
  route_ = plan_route(ground(p), goal_, ground_obstacles(engine, p.y, s_), half_width_of(vehicle), s_);
  progress_ = 0;
  stuck_for_ = 0.0f;
  last_pos_ = ground(p);
  ++replans_;
}

// There is no test for arrival here; the caller decides when the goal is reached and stops
// calling.
Autopilot::Controls Autopilot::drive(Engine& engine, const DrivingController& vehicle, float forward_speed,
                                     float dt) {
  Controls out;
  const GameObject& o = vehicle.object();
  glm::vec2 pos = ground(o.position());
  glm::vec3 f3 = o.forward();
  float heading = glm::degrees(std::atan2(f3.x, f3.z));

  if (backing_for_ > 0.0f) {
    // Back away from what held us, wheels turned the other way, then plan afresh.
    backing_for_ -= dt;
    out.brake = 1.0f;
    // last_steer_ is not updated while backing, so the wheels hold the opposite of the last
    // forward steering throughout.
    out.steer = -last_steer_;
    if (backing_for_ <= 0.0f) plan(engine, vehicle);
    return out;
  }

  // Move along the route: the segment whose end is nearer than its start is done.
  while (progress_ + 1 < route_.size() - 1 &&
         glm::distance(pos, route_[progress_ + 1]) < std::max(3.0f, std::abs(forward_speed) * 0.5f))
    ++progress_;
  // Aim at the point `look` metres along the route from the closest point on it.
  float look = std::max(s_.lookahead, std::abs(forward_speed) * 0.9f);
  glm::vec2 a = route_[progress_], b = route_[std::min(progress_ + 1, route_.size() - 1)];
  glm::vec2 ab = b - a;
  // How far along the segment the vehicle is, from 0 to 1. A segment of no length, as when start
  // and goal coincide, counts as done instead of dividing by zero.
  float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(pos - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 1.0f;
  glm::vec2 closest = a + ab * t;
  if (glm::distance(pos, closest) > 10.0f) {
    plan(engine, vehicle);  // pushed off the route
    return out;
  }
  // Walks `look` metres along the route: with 7 m to go and 4 m left on this segment, the aim lies
  // 3 m into the next. If the route ends first, the aim is its last point.
  glm::vec2 aim = closest;
  float left = look;
  for (std::size_t i = progress_; i + 1 < route_.size() && left > 0.0f; ++i) {
    glm::vec2 from = i == progress_ ? closest : route_[i];
    float seg = glm::distance(from, route_[i + 1]);
    if (seg >= left) {
      aim = from + (route_[i + 1] - from) * (left / seg);
      left = 0.0f;
    } else {
      aim = route_[i + 1];
      left -= seg;
    }
  }
  glm::vec2 to = aim - pos;
  float bearing = glm::degrees(std::atan2(to.x, to.y));
  // The wrap matters across the south: bearing 170 and heading -170 differ by 340, which becomes
  // -20, a slight left.
  float off = wrap_degrees(bearing - heading);  // positive: the aim lies to the right
  out.steer = std::clamp(off / s_.full_lock, -1.0f, 1.0f);
  last_steer_ = out.steer;

  // Converts the maximum from km/h to m/s, with a floor of 1 so that a vehicle without a maximum
  // still gets a speed to aim for.
  float top = std::max(vehicle.max_speed / 3.6f, 1.0f);
  float want = std::min(s_.cruise_speed, top);
  // An aim 60 degrees or more to the side calls for the full corner speed; at 30 degrees the
  // default speeds of 9 and 3.5 m/s mix to 6.25.
  float sharp = std::clamp(std::abs(off) / 60.0f, 0.0f, 1.0f);
  want = glm::mix(want, std::min(s_.corner_speed, want), sharp);
  if (forward_speed < want)
    out.throttle = std::clamp(0.4f + (want - forward_speed) * 0.3f, 0.0f, 1.0f);
  else if (forward_speed > want + 1.5f)
    out.brake = std::clamp((forward_speed - want) * 0.2f, 0.0f, 1.0f);

  // No headway for a while with the pedal down: something is in the way.
  if (glm::distance(pos, last_pos_) > 0.5f) {
    // The mark moves only after more than half a metre, so slow creeping adds up to progress
    // instead of counting as stuck.
    last_pos_ = pos;
    stuck_for_ = 0.0f;
  } else if (out.throttle > 0.0f) {
    stuck_for_ += dt;
    if (stuck_for_ > s_.stuck_time) {
      stuck_for_ = 0.0f;
      // Backing starts with the next call; this frame's controls still go out as they are.
      backing_for_ = s_.back_up_time;
    }
  }
  return out;
}

}  // namespace hl
