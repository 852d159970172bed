// What the nearest boxes of a view hide: never a shape, or a face of one, that would show a
// single pixel (checked against rays through every pixel's centre, as a rasteriser samples
// them), and the shapes behind a wall, including a wall that runs past the camera.
#include "occlusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <vector>

#include "hl/random.h"

namespace hl {
namespace {

constexpr float kNear = 0.3f;
const glm::ivec2 kViewport{160, 90};

struct Box {
  glm::vec3 centre;
  glm::vec3 size;
  glm::quat rotation{1, 0, 0, 0};
  glm::mat4 model() const {
    return glm::translate(glm::mat4(1.0f), centre) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), size);
  }
  std::array<glm::vec3, 8> corners() const { return box_corners(model()); }
};

// The eye at the origin looking along +z, as the renderer's left-handed view.
struct View {
  glm::vec3 eye{0.0f};
  glm::mat4 view_proj = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9.0f, kNear, 1000.0f);
  OcclusionBuffer buffer;
  View(const std::vector<Box>& occluders, int cell = 8) {
    buffer.begin(view_proj, eye, kNear, kViewport, cell);
    for (const Box& b : occluders) buffer.add_box(b.model());
  }
  bool hidden(const Box& b) const {
    auto c = b.corners();
    return buffer.hidden(c);
  }
};

// A box as a ray meets it: rays go into its unit cube.
struct Target {
  glm::mat4 to_unit;
  explicit Target(const Box& b) : to_unit(glm::inverse(b.model())) {}
  // Where the ray through a pixel's centre enters, as the distance along the view (the ray's
  // direction has a view component of 1); empty if it misses.
  std::optional<float> entry(int px, int py) const {
    float ndc_x = (static_cast<float>(px) + 0.5f) / static_cast<float>(kViewport.x) * 2.0f - 1.0f;
    float ndc_y = (static_cast<float>(py) + 0.5f) / static_cast<float>(kViewport.y) * 2.0f - 1.0f;
    float tan_half = std::tan(glm::radians(30.0f));
    glm::vec3 dir(ndc_x * tan_half * 16.0f / 9.0f, ndc_y * tan_half, 1.0f);
    glm::vec3 o(to_unit * glm::vec4(0, 0, 0, 1)), d(to_unit * glm::vec4(dir, 0));
    float t0 = -1e30f, t1 = 1e30f;
    for (int a = 0; a < 3; ++a) {
      if (std::abs(d[a]) < 1e-12f) {
        if (o[a] < -0.5f || o[a] > 0.5f) return std::nullopt;
        continue;
      }
      float ta = (-0.5f - o[a]) / d[a], tb = (0.5f - o[a]) / d[a];
      t0 = std::max(t0, std::min(ta, tb));
      t1 = std::min(t1, std::max(ta, tb));
    }
    if (t0 > t1) return std::nullopt;
    return t0;
  }
};

// Whether some pixel shows the box: its front face in front of every occluder's front face
// there. A face cut by the near plane is not drawn, so a box reaching it shows inside.
bool shows_a_pixel(const Box& box, const std::vector<Box>& occluders, const glm::mat4& view_proj) {
  const Target target(box);
  std::vector<Target> in_front;
  for (const Box& o : occluders) in_front.emplace_back(o);
  // Only the pixels around the box, if it lies wholly in front of the eye.
  glm::ivec2 lo(0), hi = kViewport - 1;
  auto corners = box.corners();
  if (std::all_of(corners.begin(), corners.end(), [&](glm::vec3 c) { return c.z > kNear; })) {
    glm::vec2 a(1e9f), b(-1e9f);
    for (glm::vec3 c : corners) {
      glm::vec4 h = view_proj * glm::vec4(c, 1);
      glm::vec2 p = (glm::vec2(h) / h.w * 0.5f + 0.5f) * glm::vec2(kViewport);
      a = glm::min(a, p);
      b = glm::max(b, p);
    }
    lo = glm::clamp(glm::ivec2(glm::floor(a)) - 1, glm::ivec2(0), kViewport - 1);
    hi = glm::clamp(glm::ivec2(glm::ceil(b)) + 1, glm::ivec2(0), kViewport - 1);
  }
  for (int y = lo.y; y <= hi.y; ++y)
    for (int x = lo.x; x <= hi.x; ++x) {
      auto t = target.entry(x, y);
      if (!t || *t < kNear) continue;
      bool covered = std::any_of(in_front.begin(), in_front.end(), [&](const Target& o) {
        auto u = o.entry(x, y);
        return u && *u >= kNear && *u < *t;
      });
      if (!covered) return true;
    }
  return false;
}

TEST(OcclusionTest, WallHidesWhatIsWholeBehindIt) {
  const Box wall{{0, 0, 20}, {20, 10, 1}};
  struct Case {
    const char* what;
    Box box;
    bool hidden, shows;
  } cases[] = {
      {"behind the wall", {{0, 0, 40}, {2, 2, 2}}, true, false},
      {"far behind it, larger", {{3, 1, 200}, {30, 20, 10}}, true, false},
      {"behind it but seen past its edge", {{25, 0, 40}, {2, 2, 2}}, false, true},
      {"in front of it", {{0, 0, 10}, {2, 2, 2}}, false, true},
      {"through it", {{0, 0, 20}, {2, 2, 4}}, false, true},
      {"above it", {{0, 12, 40}, {2, 2, 2}}, false, true},
      {"around the eye", {{0, 0, 0}, {1, 1, 1}}, false, false},
      {"behind the eye", {{0, 0, -40}, {2, 2, 2}}, false, false},
  };
  View view({wall});
  for (const Case& c : cases) {
    EXPECT_EQ(view.hidden(c.box), c.hidden) << c.what;
    EXPECT_EQ(shows_a_pixel(c.box, {wall}, view.view_proj), c.shows) << c.what;
  }
}

TEST(OcclusionTest, WallRunningPastTheCameraHidesTheBlockBehindIt) {
  // A street's wall on the right, from behind the eye to far ahead, and a block behind it.
  const Box street_wall{{8, 10, 75}, {4, 30, 250}};
  const Box block{{30, 2, 60}, {10, 4, 10}};
  View view({street_wall});
  EXPECT_TRUE(view.hidden(block));
  // Straight ahead, down the street, nothing is hidden.
  EXPECT_FALSE(view.hidden({{0, 0, 100}, {2, 2, 2}}));
}

TEST(OcclusionTest, NothingIsHiddenThroughAGapOrFromInsideABox) {
  const Box left{{-10.05f, 0, 20}, {20, 10, 1}}, right{{10.05f, 0, 20}, {20, 10, 1}};
  EXPECT_FALSE(View({left, right}).hidden({{0, 0, 60}, {0.5f, 0.5f, 0.5f}}));
  EXPECT_TRUE(View({left, right}).hidden({{12, 0, 60}, {0.5f, 0.5f, 0.5f}}));
  // The eye inside a room: its walls are seen from inside and culled, so they hide nothing.
  EXPECT_FALSE(View({{{0, 0, 0}, {50, 50, 50}}}).hidden({{0, 0, 10}, {1, 1, 1}}));
  // A box the near plane cuts is seen into where it is cut: on the right of the picture, rays
  // would enter its left face before the near plane.
  const Box cut{{1.05f, 0, 5.1f}, {1.9f, 2, 9.8f}};
  const Box behind{{18, 0, 30}, {0.5f, 0.5f, 0.5f}};
  View view({cut});
  EXPECT_TRUE(shows_a_pixel(behind, {cut}, view.view_proj));
  EXPECT_FALSE(view.hidden(behind));
}

TEST(OcclusionTest, ReportsNothingThatShowsAPixel) {
  // Random boxes, turned every way, some around or behind the eye, against the rays a
  // rasteriser would sample; cells of 8 pixels leave a part row at the top of the picture.
  hl::Random rng(7);
  auto uniform = [&](float lo, float hi) { return rng.uniform(lo, hi); };
  auto turn = [&] {
    return glm::normalize(glm::quat(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
  };
  int hidden = 0, tried = 0, faces_hidden = 0, faces_tried = 0;
  for (int scene = 0; scene < 60; ++scene) {
    std::vector<Box> occluders;
    for (int i = 0; i < 6; ++i)
      occluders.push_back({{uniform(-25, 25), uniform(-6, 6), uniform(-10, 50)},
                           {uniform(0.5f, 30), uniform(0.5f, 20), uniform(0.5f, 30)},
                           turn()});
    const int cell = scene % 2 ? 8 : 5;
    View view(occluders, cell);
    for (int i = 0; i < 40; ++i) {
      // Small boxes close around the occluders, just behind their faces and edges, and
      // larger ones anywhere ahead.
      Box box;
      if (i % 2) {
        const Box& near = occluders[static_cast<std::size_t>(i / 2) % occluders.size()];
        box = {near.centre +
                   glm::vec3(uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f), uniform(-0.2f, 1.5f)) * near.size,
               glm::vec3(uniform(0.05f, 1), uniform(0.05f, 1), uniform(0.05f, 1)), turn()};
      } else {
        box = {{uniform(-40, 40), uniform(-8, 8), uniform(1, 120)},
               {uniform(0.3f, 8), uniform(0.3f, 8), uniform(0.3f, 8)},
               turn()};
      }
      ++tried;
      // Each face alone, as the renderer asks of a box it draws face by face: checked as a
      // box a hair thick just in front of the face, which shows wherever the face would.
      const auto corners = box.corners();
      for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        std::vector<glm::vec3> face;
        for (int c : box_face(axis, f % 2 == 0)) face.push_back(corners[static_cast<std::size_t>(c)]);
        ++faces_tried;
        if (!view.buffer.hidden(face)) continue;
        ++faces_hidden;
        glm::vec3 out(0.0f), size = box.size;
        out[axis] = (f % 2 ? -0.5f : 0.5f) * box.size[axis];
        size[axis] = 1e-4f;
        const Box skin{box.centre + box.rotation * out, size, box.rotation};
        EXPECT_FALSE(shows_a_pixel(skin, occluders, view.view_proj))
            << "scene " << scene << " box " << i << " face " << f;
      }
      if (!view.hidden(box)) continue;
      ++hidden;
      EXPECT_FALSE(shows_a_pixel(box, occluders, view.view_proj)) << "scene " << scene << " box " << i;
    }
  }
  // Not a test that passes by hiding nothing.
  EXPECT_GT(hidden, tried / 10);
  EXPECT_GT(faces_hidden, faces_tried / 8);
}

}  // namespace
}  // namespace hl
