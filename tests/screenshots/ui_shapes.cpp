// The UI's filled shapes as triangles: each must cover its outline once, with no triangle turned
// over (which would blend a pixel twice where it overlaps its neighbours) and no gap.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>

#include "ui_fill.h"

namespace {

// Runs a fill function in a throwaway ImGui frame and adds up the triangles it leaves in the draw
// list, once with their sign and once without. The two sums agree only when the triangles all turn
// the same way, and the unsigned one is then held against the area worked out by geometry.
struct Cover {
  double signed_area = 0, area = 0;
  int triangles = 0;
};

Cover cover_of(const std::function<void(ImDrawList&)>& fill) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1280, 720);
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which NewFrame needs when no renderer has done
  // so.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  ImGui::NewFrame();
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  fill(dl);
  Cover c;
  for (int i = 0; i + 2 < dl.IdxBuffer.Size; i += 3) {
    const ImVec2 a = dl.VtxBuffer[dl.IdxBuffer[i]].pos, b = dl.VtxBuffer[dl.IdxBuffer[i + 1]].pos,
                 z = dl.VtxBuffer[dl.IdxBuffer[i + 2]].pos;
    // Half the cross product, its sign giving the turn: (0,0), (1,0), (0,1) gives 0.5, and
    // swapping the last two gives -0.5.
    const double s = 0.5 * ((b.x - a.x) * (z.y - a.y) - (z.x - a.x) * (b.y - a.y));
    c.signed_area += s;
    c.area += std::abs(s);
    ++c.triangles;
  }
  // The draw list belongs to the context, so it is read before this.
  ImGui::EndFrame();
  ImGui::DestroyContext();
  return c;
}

TEST(UiShapes, FillsCoverTheirShapeOnceWithEveryTriangleTurnedTheSameWay) {
  const double pi = 3.14159265358979;
  struct Case {
    std::string name;
    std::function<void(ImDrawList&)> fill;
    double area, tolerance;  // the true shape's area; a polygon of chords falls a little short
  };
  const Case cases[] = {
      {"rounded rectangle",
       [](ImDrawList& dl) {
         hl::fill_rounded(dl, {100, 100}, {300, 180}, 0xffffffff, 20);
       },
       200.0 * 80 - (4 - pi) * 400, 0.01},
      {"square corners",
       [](ImDrawList& dl) {
         // Rounding by 0.5 would lose about 0.21 of the 800, far beyond this tolerance, so the
         // corners must come out square.
         hl::fill_rounded(dl, {10, 10}, {50, 30}, 0xffffffff, 0.5f);
       },
       40.0 * 20, 1e-9},
      {"disc",
       [](ImDrawList& dl) {
         hl::fill_disc(dl, {400, 400}, 30, 0xffffffff);
       },
       pi * 900, 0.03},
      {"ring",
       [](ImDrawList& dl) {
         hl::fill_ring(dl, {400, 400}, 140, 120, 0xffffffff);
       },
       pi * (140.0 * 140 - 120.0 * 120), 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cover got = cover_of(c.fill);
    EXPECT_GT(got.triangles, 0);
    // Either direction will do; one turned triangle of area t parts the sums by 2t.
    EXPECT_NEAR(std::abs(got.signed_area), got.area, 1e-6 * got.area) << "a triangle is turned over";
    EXPECT_NEAR(got.area, c.area, c.tolerance * c.area);
  }
  EXPECT_EQ(cover_of([](ImDrawList& dl) {
              hl::fill_ring(dl, {0, 0}, 10, 10, 0xffffffff);
            }).triangles,
            0)
      << "a ring with no width draws nothing";
}

}  // namespace
