/*
 * Builds filled shapes as plain triangles in an ImGui draw list, for widgets that need round
 * corners, discs, rings and two small icons. Rounded boxes and discs are put together from
 * quarter-circle fans, with plain rectangles filling the rest of a box; a ring writes its own
 * strip of quads. The coin and the padlock are layered from these fills and ImGui's own strokes,
 * so later calls paint over earlier ones. Nothing is kept between calls: all output goes to the
 * list passed in.
 */
#include "ui_fill.h"

#include <algorithm>
#include <cmath>

namespace hl {
namespace {

// A quarter disc of radius `r` fanned from `centre`, from the point `first` (at angle `from`) to
// `last`, a quarter turn on.
void fan(ImDrawList& dl, ImVec2 centre, ImVec2 first, ImVec2 last, float r, float from, int segments,
         ImU32 col) {
  // The atlas's white texel leaves the vertex colour unchanged, so the triangles need no texture
  // of their own.
  const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  // The reserved counts must match the writes below exactly: the centre plus segments + 1 rim
  // points, and three indices a triangle.
  dl.PrimReserve(segments * 3, segments + 2);
  // Read after PrimReserve, which may restart the numbering at a new vertex offset, and before
  // PrimWriteVtx, which advances it.
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  dl.PrimWriteVtx(centre, white, col);
  for (int i = 0; i <= segments; ++i) {
    float a = from + 1.5707963f * static_cast<float>(i) / static_cast<float>(segments);
    // The end points are taken as given, not from cos and sin, so that rounding opens no crack
    // against the neighbouring piece.
    ImVec2 p = i == 0          ? first
               : i == segments ? last
                               : ImVec2(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    dl.PrimWriteVtx(p, white, col);
  }
  for (int i = 0; i < segments; ++i) {
    dl.PrimWriteIdx(base);
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
  }
}

}  // namespace

void fill_rounded(ImDrawList& dl, ImVec2 lo, ImVec2 hi, ImU32 col, float r) {
  // At most half the shorter side: a 30 by 10 box asked for 8 gets 5, and its ends become half
  // discs.
  r = std::floor(std::min({r, (hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f}));
  if (r < 1.0f) {
    dl.AddRectFilled(lo, hi, col);
    return;
  }
  // A radius of 20 gives 5 segments a quarter; below 12 it stays at 2, from 32 on at 8.
  const int segments = std::clamp(static_cast<int>(r / 4.0f), 2, 8);
  const float x0 = lo.x + r, x1 = hi.x - r, y0 = lo.y + r, y1 = hi.y - r;
  // The middle column takes the full height and the side strips only the part between the corners,
  // so no pieces overlap and a translucent colour is not blended twice.
  if (x1 > x0) dl.AddRectFilled(ImVec2(x0, lo.y), ImVec2(x1, hi.y), col);
  if (y1 > y0) {
    dl.AddRectFilled(ImVec2(lo.x, y0), ImVec2(x0, y1), col);
    dl.AddRectFilled(ImVec2(x1, y0), ImVec2(hi.x, y1), col);
  }
  // Screen y runs down: angles turn clockwise on screen.
  fan(dl, ImVec2(x0, y0), ImVec2(lo.x, y0), ImVec2(x0, lo.y), r, 3.1415927f, segments, col);
  fan(dl, ImVec2(x1, y0), ImVec2(x1, lo.y), ImVec2(hi.x, y0), r, 4.712389f, segments, col);
  fan(dl, ImVec2(x1, y1), ImVec2(hi.x, y1), ImVec2(x1, hi.y), r, 0.0f, segments, col);
  fan(dl, ImVec2(x0, y1), ImVec2(x0, hi.y), ImVec2(lo.x, y1), r, 1.5707963f, segments, col);
}

void fill_disc(ImDrawList& dl, ImVec2 centre, float r, ImU32 col) {
  const int segments = std::clamp(static_cast<int>(r / 4.0f), 2, 8);
  // Neighbouring quarters share these exact points, so their edges meet.
  const ImVec2 e(centre.x + r, centre.y), s(centre.x, centre.y + r), w(centre.x - r, centre.y),
      n(centre.x, centre.y - r);
  fan(dl, centre, e, s, r, 0.0f, segments, col);
  fan(dl, centre, s, w, r, 1.5707963f, segments, col);
  fan(dl, centre, w, n, r, 3.1415927f, segments, col);
  fan(dl, centre, n, e, r, 4.712389f, segments, col);
}

void fill_ring(ImDrawList& dl, ImVec2 centre, float outer, float inner, ImU32 col) {
  if (outer <= inner || inner < 0.0f) return;
  const int segments = std::clamp(static_cast<int>(outer / 3.0f), 12, 64);
  const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  dl.PrimReserve(segments * 6, segments * 2);
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  for (int i = 0; i < segments; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    ImVec2 d(std::cos(a), std::sin(a));
    dl.PrimWriteVtx(ImVec2(centre.x + outer * d.x, centre.y + outer * d.y), white, col);
    dl.PrimWriteVtx(ImVec2(centre.x + inner * d.x, centre.y + inner * d.y), white, col);
  }
  // Vertex 2i is on the outer circle, 2i + 1 on the inner; the last quad closes on the first.
  for (int i = 0; i < segments; ++i) {
    const auto o0 = static_cast<ImDrawIdx>(base + 2 * i);
    // The modulo joins the last quad to vertices 0 and 1 instead of running past the end.
    const auto o1 = static_cast<ImDrawIdx>(base + 2 * ((i + 1) % segments));
    for (ImDrawIdx k : {o0, o1, static_cast<ImDrawIdx>(o1 + 1), o0, static_cast<ImDrawIdx>(o1 + 1),
                        static_cast<ImDrawIdx>(o0 + 1)})
      dl.PrimWriteIdx(k);
  }
}

void draw_coin(ImDrawList& dl, ImVec2 centre, float radius) {
  fill_disc(dl, centre, radius, IM_COL32(246, 196, 36, 255));
  dl.AddCircle(centre, radius * 0.65f, IM_COL32(180, 130, 10, 255), 0, std::max(1.0f, radius * 0.16f));
}

void draw_padlock(ImDrawList& dl, ImVec2 lo, ImVec2 hi, ImU32 colour) {
  // Kept square in the box, centred.
  const float side = std::min(hi.x - lo.x, hi.y - lo.y);
  const ImVec2 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
  const float half = side * 0.5f;
  const float body_top = c.y - half * 0.1f, body_half = half * 0.8f;
  // The shackle: an arch of a ring over the body, its legs down into it.
  const float thick = std::max(1.5f, side * 0.13f);
  const float r = half * 0.48f;
  const ImVec2 arch(c.x, body_top - half * 0.25f);
  // From pi to two pi is the upper half, as y runs down.
  dl.PathArcTo(arch, r, 3.14159265f, 2.0f * 3.14159265f, 12);
  dl.PathStroke(colour, 0, thick);
  for (float s : {-1.0f, 1.0f})
    dl.AddRectFilled(ImVec2(c.x + s * r - thick * 0.5f, arch.y), ImVec2(c.x + s * r + thick * 0.5f, body_top),
                     colour);
  // The body with a keyhole cut in a lighter tone.
  fill_rounded(dl, ImVec2(c.x - body_half, body_top), ImVec2(c.x + body_half, c.y + half), colour,
               side * 0.1f);
  const ImU32 hole = IM_COL32(255, 255, 255, 150);
  const float hy = body_top + (c.y + half - body_top) * 0.42f;
  fill_disc(dl, ImVec2(c.x, hy), side * 0.08f, hole);
  dl.AddRectFilled(ImVec2(c.x - side * 0.035f, hy), ImVec2(c.x + side * 0.035f, hy + side * 0.2f), hole);
}

}  // namespace hl
