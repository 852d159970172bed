// The vehicles: the garage's four trucks, and the cars, vans and buses of the traffic and the
// kerbs. Each is laid out in metres at its design size (model_size.h), front to +z, and mapped
// into the unit box; wheels and lights are listed apart for the renderer to turn and light them.
#include <array>
#include <cmath>

#include "model_kinds.h"
#include "model_parts.h"

namespace hl::model_kinds {

using namespace model_parts;

namespace {

const glm::vec4 kGlass{0.10f, 0.14f, 0.19f, 0.85f};
const glm::vec4 kTyre = rgb(0.07f, 0.07f, 0.08f);
const glm::vec4 kTrim = rgb(0.16f, 0.16f, 0.17f);
const glm::vec4 kChrome = rgb(0.72f, 0.73f, 0.75f);
const glm::vec4 kChassis = rgb(0.20f, 0.20f, 0.22f);
const glm::vec4 kLamp = rgb(0.30f, 0.30f, 0.32f);

// Surfaces laid on another one (glass, grilles, stripes) stand this far off it, so that the
// depth test never has to choose between the two.
constexpr float kLayer = 0.012f;

// The parts every vehicle has, for the vehicle being built.
struct Kit {
  BuiltModel& out;
  MeshWriter& w;

  // `roll` is the height of the body's roll axis, in metres; small wheels are drawn with fewer
  // segments.
  Kit(const Job& job, float roll, int wheel_segments = 10) : out(job.out), w(job.w) {
    out.wheel = wheel(wheel_segments);
    out.roll_height = roll / w.nominal().y;
  }

  float half_width() const { return w.nominal().x * 0.5f; }

  // Two wheels across the vehicle at `z`, their outer faces `inset` inside its sides, and the
  // axle between them.
  void axle(float z, float radius, float width, bool steered, float inset = 0.01f) {
    float x = half_width() - inset - width * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
      WheelPlace place;
      place.centre = w.to_unit({side * x, radius, z});
      place.radius = radius / w.nominal().y;
      place.width = width / w.nominal().x;
      place.steered = steered;
      out.wheels.push_back(place);
    }
    w.paint(kChassis);
    w.box({-x, radius - 0.07f, z - 0.07f}, {x, radius + 0.07f, z + 0.07f}, py | ny | pz | nz);
  }

  // A dark arch on both sides of the body, whose sides stand `x` out, behind the wheels at `z`:
  // the wheels stand out of the body in front of it.
  void arches(float x, float z, float radius, float bottom) {
    constexpr int kSteps = 4;
    const float r = radius + 0.06f;
    w.paint(kTyre);
    for (float s : {-1.0f, 1.0f}) {
      float at = s * (x + kLayer);
      glm::vec3 hub{at, bottom, z}, out{s, 0.0f, 0.0f};
      glm::vec3 prev{at, bottom, z + r};
      for (int i = 0; i <= kSteps; ++i) {
        float t = 3.14159265f * static_cast<float>(i) / kSteps;
        glm::vec3 next{at, glm::max(bottom, radius + r * std::sin(t)), z + r * std::cos(t)};
        w.tri(hub, prev, next, out);
        prev = next;
      }
      w.tri(hub, prev, {at, bottom, z - r}, out);
    }
  }

  void light(LightRole role, glm::vec3 centre, glm::vec3 half) {
    out.lights.push_back({role, w.to_unit(centre), half / w.nominal()});
  }
  // A light on each side, `x` out from the middle.
  void lights(LightRole role, float x, float y, float z, glm::vec3 half) {
    light(role, {-x, y, z}, half);
    light(role, {x, y, z}, half);
  }

  // A flat part on the face looking to +z (front) or -z (back) at `z`.
  void face_panel(float z, bool front, glm::vec2 lo, glm::vec2 hi) {
    w.panel(Axis::z, front ? z + kLayer : z - kLayer, front, lo, hi);
  }
  // The same part on both sides, its outer face at `x`, spanning (y, z) lo..hi.
  void side_panels(float x, glm::vec2 lo, glm::vec2 hi) {
    w.panel(Axis::x, x + kLayer, true, lo, hi);
    w.panel(Axis::x, -x - kLayer, false, lo, hi);
  }
  // A quad on both sides given by its (z, y) corners, standing `x` out.
  void side_quads(float x, std::array<glm::vec2, 4> c) {
    for (float s : {-1.0f, 1.0f}) {
      float at = s * (x + kLayer);
      w.quad({at, c[0].y, c[0].x}, {at, c[1].y, c[1].x}, {at, c[2].y, c[2].x}, {at, c[3].y, c[3].x},
             {s, 0, 0});
    }
  }
  // A quad laid on a face of an outline (z, y) extruded along x: the face runs from `p` to `q`,
  // the outline's inside lies towards `inside`; the quad spans `t` of the way along the face and
  // `x` across, standing off it.
  void on_face(glm::vec2 p, glm::vec2 q, glm::vec2 inside, glm::vec2 t, glm::vec2 x) {
    glm::vec2 along = q - p;
    glm::vec2 out = glm::normalize(glm::vec2(along.y, -along.x));
    if (glm::dot(out, (p + q) * 0.5f - inside) < 0.0f) out = -out;
    glm::vec2 a = p + along * t.x + out * kLayer, b = p + along * t.y + out * kLayer;
    w.quad({x.x, a.y, a.x}, {x.y, a.y, a.x}, {x.y, b.y, b.x}, {x.x, b.y, b.x}, {0, out.y, out.x});
  }

  // A box on both sides of the middle, from x0 to x1 out.
  void mirrored_box(float x0, float x1, glm::vec2 y, glm::vec2 z, unsigned faces = all_faces) {
    w.box({x0, y.x, z.x}, {x1, y.y, z.y}, faces);
    unsigned swapped = (faces & ~(px | nx)) | (faces & px ? nx : 0u) | (faces & nx ? px : 0u);
    w.box({-x1, y.x, z.x}, {-x0, y.y, z.y}, swapped);
  }
};

// The garage's vehicles share a size (2.5 by 3.4 by 8.5 m, their collider's) and a cab; what
// follows the cab makes each one itself.
constexpr float kTruckWheel = 0.5f, kTruckTyre = 0.42f;
constexpr float kTruckFront = 4.15f;  // the cab's nose
constexpr float kTruckRear = -4.2f;
constexpr float kTruckRoll = 1.2f;

// A cab-over cab from `back` to the nose, its roof at `roof`, with windscreen, side windows,
// grille, headlights, bumper, mirrors and steps.
void truck_cab(Kit& k, glm::vec4 paint, float back, float roof, bool sleeper) {
  MeshWriter& w = k.w;
  const float hw = 1.15f, floor = 1.05f, f = kTruckFront;
  const glm::vec2 screen_base{f, 1.9f}, screen_top{f - 0.25f, roof - 0.05f};
  const std::array<glm::vec2, 5> cab{{{back, floor}, {f, floor}, screen_base, screen_top, {back, roof}}};
  w.paint(paint);
  w.prism(Axis::x, cab, -hw, hw);

  // Windscreen, inset from the pillars, on the sloping face.
  w.paint(kGlass);
  k.on_face(screen_base, screen_top, {back, floor}, {0.1f, 0.92f}, {-1.0f, 1.0f});
  // Door windows and, on a sleeper, a small one behind.
  float top = roof - 0.3f;
  float front_at_top = f - 0.25f * (top - 1.9f) / (roof - 0.05f - 1.9f) - 0.15f;
  k.side_quads(hw, {{{f - 1.25f, 2.05f}, {f - 0.2f, 2.05f}, {front_at_top, top}, {f - 1.25f, top}}});
  if (sleeper) k.side_panels(hw, {2.25f, back + 0.2f}, {top, back + 0.55f});

  // A darker band along the sides, the door's seam and handle, marker lights on the roof.
  w.paint(shade(paint, 0.7f));
  k.side_panels(hw, {1.5f, back + 0.08f}, {1.66f, f - 0.06f});
  w.paint(kTrim);
  k.side_panels(hw + kLayer, {1.1f, f - 1.32f}, {top + 0.05f, f - 1.28f});
  w.paint(kChrome);
  k.side_panels(hw, {1.86f, f - 1.2f}, {1.92f, f - 0.98f});
  w.paint(rgb(1.0f, 0.6f, 0.1f), 0.9f);
  for (float x : {-0.45f, 0.0f, 0.45f})
    w.box({x - 0.07f, roof - 0.04f, f - 0.55f}, {x + 0.07f, roof + 0.04f, f - 0.45f}, no_bottom);

  // Grille with its bars, headlight bezels, bumper and number plate.
  w.paint(kTrim);
  k.face_panel(f, true, {-0.72f, 1.18f}, {0.72f, 1.78f});
  w.paint(kChrome);
  for (float y : {1.3f, 1.48f, 1.66f})
    w.panel(Axis::z, f + 2.0f * kLayer, true, {-0.68f, y}, {0.68f, y + 0.06f});
  w.paint(kLamp);
  k.face_panel(f, true, {-1.1f, 1.28f}, {-0.8f, 1.58f});
  k.face_panel(f, true, {0.8f, 1.28f}, {1.1f, 1.58f});
  k.lights(LightRole::head, 0.95f, 1.43f, f, {0.12f, 0.1f, 0.03f});
  k.lights(LightRole::indicator, 1.02f, 1.68f, f, {0.07f, 0.05f, 0.03f});
  w.paint(kTrim);
  w.box({-1.2f, 0.72f, f - 0.25f}, {1.2f, 1.1f, f + 0.08f}, no_bottom);
  w.paint(rgb(0.92f, 0.9f, 0.8f));
  w.panel(Axis::z, f + 0.08f + kLayer, true, {-0.3f, 0.8f}, {0.3f, 0.98f});

  // Mirrors on arms from the door pillars, and a step under each door.
  w.paint(kTrim);
  k.mirrored_box(hw - 0.02f, 1.2f, {2.42f, 2.48f}, {f - 0.35f, f - 0.3f}, py | ny | pz | nz);
  k.mirrored_box(1.17f, 1.245f, {2.05f, 2.6f}, {f - 0.4f, f - 0.3f});
  k.mirrored_box(0.95f, hw - 0.04f, {0.72f, 0.86f}, {back + 0.05f, back + 0.3f}, py | pz | nz | px | nx);
  // Mudguard over the front wheel.
  k.mirrored_box(0.8f, 1.23f, {0.96f, floor + 0.04f}, {f - 1.45f, f - 0.2f}, no_bottom);
}

// A wind deflector on the cab's roof, from `front` back, rising to the height of what follows;
// its back stands just ahead of the cab's, so that the two never share a plane.
void roof_fairing(Kit& k, glm::vec4 paint, float back, float front, float roof, float top) {
  const std::array<glm::vec2, 4> outline{
      {{back + 0.02f, roof - 0.05f}, {front, roof - 0.05f}, {back + 0.3f, top}, {back + 0.02f, top}}};
  k.w.paint(shade(paint, 0.85f));
  k.w.prism(Axis::x, outline, -1.1f, 1.1f);
}

// The frame under the body and the rear bumper with the rear lights.
void truck_frame(Kit& k, float front, float back) {
  MeshWriter& w = k.w;
  w.paint(kChassis);
  w.box({-0.55f, 0.55f, back}, {0.55f, 0.92f, front}, no_bottom);
  w.paint(kTrim);
  w.box({-1.12f, 0.58f, kTruckRear - 0.02f}, {1.12f, 0.9f, kTruckRear + 0.2f}, no_bottom);
  float z = kTruckRear - 0.02f;
  k.lights(LightRole::tail, 0.95f, 0.76f, z, {0.11f, 0.07f, 0.02f});
  k.lights(LightRole::brake, 0.7f, 0.76f, z, {0.1f, 0.07f, 0.02f});
  k.lights(LightRole::reverse, 0.48f, 0.76f, z, {0.07f, 0.07f, 0.02f});
  k.lights(LightRole::indicator, 0.95f, 0.62f, z, {0.06f, 0.03f, 0.02f});
}

// Mud flaps behind the wheels of an axle.
void mud_flaps(Kit& k, float axle) {
  k.w.paint(kTyre);
  float z = axle - kTruckWheel - 0.08f;
  k.mirrored_box(0.82f, 1.22f, {0.22f, 0.95f}, {z - 0.03f, z}, px | nx | pz | nz);
}

// A closed box body from `front` back to `back`, with a stripe of paint and rear doors.
void cargo_box(Kit& k, glm::vec4 colour, glm::vec4 stripe, float front, float back, float floor, float roof) {
  MeshWriter& w = k.w;
  const float hw = 1.22f;
  w.paint(colour);
  w.box({-hw, floor, back}, {hw, roof, front});
  w.paint(stripe);
  k.side_panels(hw, {floor + 0.35f, back + 0.25f}, {floor + 0.6f, front - 0.25f});
  w.paint(shade(colour, 0.85f));
  k.face_panel(back, false, {-hw + 0.06f, floor + 0.05f}, {hw - 0.06f, roof - 0.08f});
  w.paint(kTrim);
  w.panel(Axis::z, back - 2.0f * kLayer, false, {-0.03f, floor + 0.05f}, {0.03f, roof - 0.08f});
  for (float x : {-0.6f, 0.6f})
    w.panel(Axis::z, back - 2.0f * kLayer, false, {x - 0.03f, floor + 0.2f}, {x + 0.03f, roof - 0.25f});
  // Marker lights along the roof's edge.
  w.paint(rgb(1.0f, 0.55f, 0.1f), 0.8f);
  k.side_panels(hw, {roof - 0.12f, front - 0.4f}, {roof - 0.05f, front - 0.25f});
  k.side_panels(hw, {roof - 0.12f, back + 0.25f}, {roof - 0.05f, back + 0.4f});
}

}  // namespace

void box_truck(const Job& job) {
  Kit k(job, kTruckRoll);
  const glm::vec4 paint = job.paint;
  truck_cab(k, paint, 2.05f, 3.1f, false);
  roof_fairing(k, paint, 2.05f, 3.3f, 3.1f, 3.3f);
  truck_frame(k, 4.0f, -4.05f);
  cargo_box(k, mix(paint, rgb(0.95f, 0.95f, 0.93f), 0.85f), paint, 1.95f, kTruckRear, 1.0f, 3.35f);
  // Fuel tank on the left, battery box on the right.
  MeshWriter& w = k.w;
  w.paint(kChrome);
  w.frustum(Axis::z, {-0.85f, 0.78f, 0.4f}, 1.2f, {0.3f, 0.22f}, {0.3f, 0.22f}, 8, true, true, true);
  w.paint(kTrim);
  w.box({0.6f, 0.6f, 0.5f}, {1.05f, 0.98f, 1.4f}, no_bottom);
  k.axle(3.3f, kTruckWheel, kTruckTyre, true);
  k.axle(-2.4f, kTruckWheel, kTruckTyre, false);
  mud_flaps(k, -2.4f);
}

void tipper(const Job& job) {
  Kit k(job, kTruckRoll);
  const glm::vec4 paint = job.paint;
  truck_cab(k, paint, 2.05f, 3.1f, false);
  truck_frame(k, 4.0f, -4.05f);
  MeshWriter& w = k.w;
  const glm::vec4 bed = shade(paint, 0.8f);
  const float front = 1.75f, back = -4.1f, floor = 1.35f, rim = 2.55f;
  // Subframe, floor, sides with ribs, a headboard with its canopy over the cab, the tailgate.
  w.paint(kChassis);
  w.box({-0.7f, 0.9f, back + 0.1f}, {0.7f, 1.22f, front - 0.1f}, no_bottom);
  w.paint(shade(bed, 0.9f));
  w.box({-1.18f, 1.2f, back}, {1.18f, floor, front}, all_faces);
  w.paint(bed);
  k.mirrored_box(1.06f, 1.2f, {floor, rim}, {back, front}, all_faces & ~ny);
  w.box({-1.24f, 1.2f, front}, {1.24f, 3.22f, front + 0.15f}, all_faces & ~ny);
  w.box({-1.1f, 3.13f, front + 0.15f}, {1.1f, 3.22f, 2.55f}, all_faces & ~nz);
  w.box({-1.17f, floor, back - 0.1f}, {1.17f, rim - 0.05f, back + 0.02f}, all_faces & ~ny);
  w.paint(shade(bed, 0.7f));
  for (float z : {-3.2f, -1.9f, -0.6f, 0.7f})
    k.mirrored_box(1.2f, 1.23f, {1.25f, rim}, {z - 0.06f, z + 0.06f}, px | py | pz | nz);
  // The ram that tips the bed.
  w.paint(kChrome);
  w.frustum(Axis::y, {0.0f, 0.92f, front - 0.3f}, 0.3f, {0.12f, 0.12f}, {0.12f, 0.12f}, 6, false, false,
            true);
  w.paint(kTrim);
  w.frustum(Axis::y, {-1.0f, 1.1f, 1.9f}, 2.3f, {0.07f, 0.07f}, {0.07f, 0.07f}, 6, false, true, true);
  k.axle(3.3f, kTruckWheel, kTruckTyre, true);
  k.axle(-1.9f, kTruckWheel, kTruckTyre, false);
  k.axle(-3.15f, kTruckWheel, kTruckTyre, false);
  mud_flaps(k, -3.15f);
}

void tanker(const Job& job) {
  Kit k(job, kTruckRoll);
  const glm::vec4 paint = job.paint;
  truck_cab(k, paint, 2.05f, 3.1f, true);
  truck_frame(k, 4.0f, -4.05f);
  MeshWriter& w = k.w;
  const glm::vec4 steel = rgb(0.78f, 0.8f, 0.83f);
  const glm::vec2 r{1.18f, 0.98f};
  const float y = 2.1f, front = 1.6f, back = -3.95f;
  w.paint(kChassis);
  for (float z : {-3.4f, -1.0f, 1.2f}) w.box({-0.8f, 0.9f, z - 0.15f}, {0.8f, 1.4f, z + 0.15f}, no_bottom);
  w.paint(steel);
  w.frustum(Axis::z, {0, y, back}, front - back, r, r, 14, false, false, true);
  w.frustum(Axis::z, {0, y, front}, 0.3f, r, r * 0.72f, 14, false, true, true);
  w.frustum(Axis::z, {0, y, back}, -0.24f, r, r * 0.72f, 14, false, true, true);
  w.paint(paint);
  for (float z : {-3.0f, -1.15f, 0.7f})
    w.frustum(Axis::z, {0, y, z}, 0.22f, r + 0.025f, r + 0.025f, 14, false, false, true);
  // Walkway and hatches on top, a ladder at the back, a hose locker on each side.
  w.paint(kTrim);
  w.box({-0.32f, y + r.y - 0.04f, -3.5f}, {0.32f, y + r.y + 0.03f, 1.3f}, no_bottom);
  w.paint(steel);
  for (float z : {-2.3f, 0.0f})
    w.frustum(Axis::y, {0.0f, y + r.y - 0.06f, z}, 0.28f, {0.25f, 0.25f}, {0.22f, 0.22f}, 8, false, true,
              false);
  w.paint(kTrim);
  k.mirrored_box(0.22f, 0.28f, {1.0f, 3.0f}, {-4.24f, -4.19f}, px | nx | pz | nz | py);
  for (float rung : {1.5f, 2.0f, 2.5f})
    w.box({-0.22f, rung, -4.23f}, {0.22f, rung + 0.05f, -4.2f}, py | ny | nz);
  w.paint(shade(paint, 0.75f));
  k.mirrored_box(0.95f, 1.2f, {0.7f, 1.15f}, {-1.35f, 0.9f}, no_bottom);
  k.axle(3.3f, kTruckWheel, kTruckTyre, true);
  k.axle(-2.05f, kTruckWheel, kTruckTyre, false);
  k.axle(-3.25f, kTruckWheel, kTruckTyre, false);
  mud_flaps(k, -3.25f);
}

void road_train(const Job& job) {
  Kit k(job, kTruckRoll);
  const glm::vec4 paint = job.paint;
  // A short tractor with a roof fairing, pulling two box trailers on a drawbar.
  truck_cab(k, paint, 2.6f, 3.05f, false);
  roof_fairing(k, paint, 2.6f, 3.45f, 3.05f, 3.38f);
  MeshWriter& w = k.w;
  truck_frame(k, 4.0f, -4.05f);
  const glm::vec4 box_colour = mix(paint, rgb(0.93f, 0.93f, 0.9f), 0.7f);
  cargo_box(k, box_colour, shade(paint, 0.8f), 2.4f, -0.45f, 1.05f, 3.3f);
  cargo_box(k, box_colour, shade(paint, 0.8f), -0.95f, kTruckRear, 1.05f, 3.3f);
  w.paint(kChassis);
  w.box({-0.12f, 0.62f, -1.1f}, {0.12f, 0.78f, -0.3f}, no_bottom);
  // Side skirts under the trailers.
  w.paint(shade(paint, 0.6f));
  k.mirrored_box(1.0f, 1.12f, {0.62f, 1.04f}, {0.58f, 1.5f}, px | nx | pz | nz);
  k.axle(3.45f, kTruckWheel, kTruckTyre, true);
  k.axle(2.1f, kTruckWheel, kTruckTyre, false);
  k.axle(0.0f, kTruckWheel, kTruckTyre, false);
  k.axle(-1.6f, kTruckWheel, kTruckTyre, false);
  k.axle(-3.3f, kTruckWheel, kTruckTyre, false);
  mud_flaps(k, -3.3f);
}

ModelMesh wheel(int segments) {
  ModelMesh mesh;
  MeshWriter w(mesh, glm::vec3(1.0f));
  constexpr float kRim = 0.62f, kDish = 0.44f;
  w.paint(kTyre);
  w.frustum(Axis::x, {-0.5f, 0.0f, 0.0f}, 1.0f, {1.0f, 1.0f}, {1.0f, 1.0f}, segments, false, false, true);
  auto around = [segments](int i, float r, float x) {
    float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    return glm::vec3{x, r * std::sin(t), r * std::cos(t)};
  };
  for (float side : {-1.0f, 1.0f}) {
    glm::vec3 out{side, 0.0f, 0.0f};
    for (int i = 0; i < segments; ++i) {
      // The sidewall slopes in to the rim; the rim's spokes alternate light and dark.
      w.paint(kTyre);
      w.quad(around(i, 1.0f, side * 0.5f), around(i + 1, 1.0f, side * 0.5f),
             around(i + 1, kRim, side * kDish), around(i, kRim, side * kDish), out);
      w.paint(i % 2 ? rgb(0.38f, 0.39f, 0.42f) : rgb(0.8f, 0.8f, 0.82f));
      w.tri({side * kDish, 0.0f, 0.0f}, around(i, kRim, side * kDish), around(i + 1, kRim, side * kDish),
            out);
    }
    // A hub nut standing off the rim's middle.
    w.paint(rgb(0.55f, 0.56f, 0.6f));
    w.frustum(Axis::x, {side * kDish, 0.0f, 0.0f}, side * 0.05f, {0.16f, 0.16f}, {0.0f, 0.0f}, 5, false,
              false, false);
  }
  return mesh;
}

namespace {

// A car's or van's body: a lower part and a glasshouse on it, both outlines (z, y) seen from the
// side, with glass inset on every face of the glasshouse but its roof and floor.
void body_and_glasshouse(Kit& k, glm::vec4 paint, std::span<const glm::vec2> lower, float lower_half,
                         std::span<const glm::vec2> cabin, float cabin_half, bool rear_side_glass) {
  MeshWriter& w = k.w;
  w.paint(paint);
  w.prism(Axis::x, lower, -lower_half, lower_half);
  w.paint(shade(paint, 0.92f));
  w.prism(Axis::x, cabin, -cabin_half, cabin_half);
  // The cabin's outline runs bottom-back, bottom-front, windscreen top, roof back.
  const glm::vec2 bb = cabin[0], bf = cabin[1], tf = cabin[2], tb = cabin[3];
  auto inset = [](glm::vec2 a, glm::vec2 b, float t) { return a + (b - a) * t; };
  const glm::vec2 centre = (bb + bf + tf + tb) * 0.25f;
  // Windscreen and rear window on their sloping faces.
  w.paint(kGlass);
  const glm::vec2 across{-cabin_half + 0.08f, cabin_half - 0.08f};
  k.on_face(bf, tf, centre, {0.12f, 0.9f}, across);
  k.on_face(bb, tb, centre, {0.12f, 0.9f}, across);
  // Side glass: the cabin's outline drawn in, split by the pillars.
  auto in = [&](glm::vec2 p) { return centre + (p - centre) * glm::vec2(0.86f, 0.62f); };
  glm::vec2 g0 = in(bb), g1 = in(bf), g2 = in(tf), g3 = in(tb);
  float split = rear_side_glass ? 0.5f : 0.72f;
  glm::vec2 m0 = inset(g0, g1, split), m1 = inset(g3, g2, split);
  k.side_quads(cabin_half, {{m0 + glm::vec2(0.06f, 0), g1, g2, m1 + glm::vec2(0.06f, 0)}});
  if (rear_side_glass)
    k.side_quads(cabin_half, {{g0, m0 - glm::vec2(0.06f, 0), m1 - glm::vec2(0.06f, 0), g3}});
}

}  // namespace

void car(const Job& job) {
  Kit k(job, 0.5f, 8);
  const glm::vec4 paint = job.paint;
  Dice dice(job.variant, 11);
  // A saloon, a hatchback or a coupe by the variant, the roof a little higher or lower.
  const float roof = 1.42f + dice.range(-0.04f, 0.04f);
  const std::array<std::array<glm::vec2, 4>, 3> cabins{{
      {{{-1.62f, 0.76f}, {1.05f, 0.76f}, {0.28f, roof}, {-1.0f, roof + 0.02f}}},
      {{{-1.95f, 0.8f}, {1.0f, 0.76f}, {0.22f, roof}, {-1.75f, roof - 0.02f}}},
      {{{-1.5f, 0.76f}, {0.85f, 0.76f}, {0.0f, roof - 0.1f}, {-0.85f, roof - 0.1f}}},
  }};
  const std::array<glm::vec2, 8> lower{{{-2.06f, 0.3f},
                                        {2.02f, 0.3f},
                                        {2.08f, 0.45f},
                                        {2.06f, 0.66f},
                                        {1.9f, 0.8f},
                                        {-1.9f, 0.86f},
                                        {-2.08f, 0.74f},
                                        {-2.1f, 0.45f}}};
  const int style = cycle(job.variant, 3);
  body_and_glasshouse(k, paint, lower, 0.86f, cabins[static_cast<std::size_t>(style)], 0.74f, style != 2);
  MeshWriter& w = k.w;
  // Grille, bumpers with number plates, a trim strip and door handles along the sides, mirrors.
  const glm::vec2 inside{0.0f, 0.6f};
  w.paint(kTrim);
  k.on_face(lower[2], lower[3], inside, {0.1f, 0.55f}, {-0.36f, 0.36f});
  w.box({-0.88f, 0.28f, 1.95f}, {0.88f, 0.48f, 2.08f}, no_bottom);
  w.box({-0.88f, 0.28f, -2.08f}, {0.88f, 0.48f, -1.98f}, no_bottom);
  k.side_panels(0.86f, {0.4f, -0.8f}, {0.47f, 0.85f});
  w.paint(rgb(0.92f, 0.9f, 0.8f));
  k.face_panel(2.08f, true, {-0.22f, 0.31f}, {0.22f, 0.43f});
  k.face_panel(-2.08f, false, {-0.22f, 0.31f}, {0.22f, 0.43f});
  w.paint(kChrome);
  for (float z : {0.45f, -0.45f}) k.side_panels(0.86f, {0.7f, z - 0.1f}, {0.74f, z + 0.06f});
  w.paint(kTrim);
  k.mirrored_box(0.74f, 0.86f, {1.0f, 1.08f}, {0.75f, 0.85f}, py | ny | pz | nz | px);
  k.lights(LightRole::head, 0.6f, 0.6f, 2.05f, {0.17f, 0.06f, 0.03f});
  k.lights(LightRole::tail, 0.66f, 0.66f, -2.06f, {0.14f, 0.06f, 0.03f});
  k.lights(LightRole::brake, 0.42f, 0.66f, -2.06f, {0.09f, 0.06f, 0.03f});
  k.lights(LightRole::reverse, 0.4f, 0.4f, -2.08f, {0.06f, 0.04f, 0.015f});
  for (float z : {1.35f, -1.3f}) {
    k.axle(z, 0.32f, 0.22f, z > 0.0f, 0.0f);
    k.arches(0.86f, z, 0.32f, 0.3f);
  }
}

void van(const Job& job) {
  Kit k(job, 0.7f, 8);
  const glm::vec4 paint = job.paint;
  // Odd variants carry people and have windows all along; even ones are panel vans.
  const std::array<glm::vec2, 5> lower{
      {{-2.47f, 0.35f}, {2.42f, 0.35f}, {2.48f, 0.85f}, {2.3f, 1.12f}, {-2.47f, 1.12f}}};
  const std::array<glm::vec2, 4> cabin{{{-2.46f, 1.05f}, {1.95f, 1.05f}, {1.25f, 2.08f}, {-2.46f, 2.2f}}};
  body_and_glasshouse(k, paint, lower, 0.97f, cabin, 0.94f, job.variant % 2 != 0);
  MeshWriter& w = k.w;
  w.paint(kTrim);
  w.box({-0.99f, 0.32f, 2.3f}, {0.99f, 0.58f, 2.5f}, no_bottom);
  w.box({-0.99f, 0.32f, -2.48f}, {0.99f, 0.55f, -2.3f}, no_bottom);
  k.mirrored_box(0.94f, 1.0f, {1.3f, 1.5f}, {1.35f, 1.45f});
  k.face_panel(2.48f, true, {-0.55f, 0.62f}, {0.55f, 0.82f});
  k.lights(LightRole::head, 0.72f, 0.78f, 2.46f, {0.16f, 0.07f, 0.03f});
  k.lights(LightRole::tail, 0.88f, 1.3f, -2.47f, {0.07f, 0.16f, 0.02f});
  k.lights(LightRole::brake, 0.88f, 0.95f, -2.47f, {0.07f, 0.1f, 0.02f});
  k.lights(LightRole::reverse, 0.55f, 0.45f, -2.48f, {0.07f, 0.04f, 0.01f});
  for (float z : {1.65f, -1.6f}) {
    k.axle(z, 0.36f, 0.24f, z > 0.0f, 0.0f);
    k.arches(0.97f, z, 0.36f, 0.35f);
  }
}

void bus(const Job& job) {
  Kit k(job, 1.0f);
  const glm::vec4 paint = job.paint;
  MeshWriter& w = k.w;
  const std::array<glm::vec2, 6> body{
      {{-5.45f, 0.42f}, {5.46f, 0.42f}, {5.46f, 2.95f}, {5.25f, 3.15f}, {-5.3f, 3.15f}, {-5.45f, 3.0f}}};
  const float hw = 1.18f;
  w.paint(paint);
  w.prism(Axis::x, body, -hw, hw);
  w.paint(kGlass);
  k.face_panel(5.46f, true, {-1.1f, 1.25f}, {1.1f, 2.8f});
  k.face_panel(-5.45f, false, {-1.0f, 1.9f}, {1.0f, 2.8f});
  k.side_panels(hw, {1.5f, -5.0f}, {2.75f, 4.3f});
  // Pillars between the windows, a door, a roof stripe and the route sign.
  w.paint(shade(paint, 0.8f));
  for (float z = -3.6f; z < 4.0f; z += 1.6f) k.side_panels(hw + kLayer, {1.45f, z}, {2.8f, z + 0.14f});
  w.paint(kGlass);
  w.panel(Axis::x, hw + kLayer, true, {0.5f, 4.45f}, {2.8f, 5.25f});
  w.paint(rgb(0.95f, 0.95f, 0.95f));
  k.side_panels(hw, {1.15f, -5.3f}, {1.3f, 4.3f});
  w.paint(rgb(1.0f, 0.65f, 0.15f), 0.7f);
  k.face_panel(5.46f, true, {-0.8f, 2.82f}, {0.8f, 2.94f});
  w.paint(kTrim);
  w.box({-1.2f, 0.4f, 5.3f}, {1.2f, 0.75f, 5.5f}, no_bottom);
  w.box({-1.2f, 0.4f, -5.5f}, {1.2f, 0.75f, -5.3f}, no_bottom);
  k.mirrored_box(hw, 1.25f, {2.1f, 2.7f}, {5.2f, 5.3f});
  // The air conditioning on the roof and the engine's grille at the back.
  w.paint(rgb(0.75f, 0.76f, 0.78f));
  w.box({-0.8f, 3.1f, -3.2f}, {0.8f, 3.19f, -1.2f}, no_bottom);
  w.paint(kTrim);
  k.face_panel(-5.45f, false, {-0.9f, 0.85f}, {0.9f, 1.6f});
  k.lights(LightRole::head, 0.9f, 0.95f, 5.46f, {0.16f, 0.08f, 0.03f});
  k.lights(LightRole::tail, 1.0f, 1.2f, -5.45f, {0.1f, 0.14f, 0.02f});
  k.lights(LightRole::brake, 1.0f, 1.55f, -5.45f, {0.1f, 0.12f, 0.02f});
  k.lights(LightRole::reverse, 0.6f, 1.0f, -5.45f, {0.08f, 0.06f, 0.02f});
  for (float z : {3.7f, -2.9f}) {
    k.axle(z, 0.5f, 0.34f, z > 0.0f, 0.0f);
    k.arches(hw, z, 0.5f, 0.42f);
  }
}

}  // namespace hl::model_kinds
