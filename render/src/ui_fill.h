// Filled shapes for the UI's draw lists, cut for a software rasteriser: ImGui fills a rounded
// rectangle or a disc as a fan from one point of its outline, long and thin triangles that a
// software rasteriser pays for edge by edge. These keep the triangles short: fans from the
// centres of the round parts, plain rectangles between. Points shared by two triangles are the
// same numbers, so no pixel is left out or blended twice.
#pragma once

#include <imgui.h>

namespace hl {

// A rectangle from `lo` to `hi` with corners rounded by `radius` pixels.
void fill_rounded(ImDrawList& dl, ImVec2 lo, ImVec2 hi, ImU32 colour, float radius);
void fill_disc(ImDrawList& dl, ImVec2 centre, float radius, ImU32 colour);
// The band between two circles round `centre`, as one strip of quads around it.
void fill_ring(ImDrawList& dl, ImVec2 centre, float outer, float inner, ImU32 colour);

// A gold coin of `radius` pixels with its rim, as the HUD and the menus' coin counters show it.
void draw_coin(ImDrawList& dl, ImVec2 centre, float radius);
// A padlock filling the box from `lo` to `hi` (its shackle above its body) in `colour`.
void draw_padlock(ImDrawList& dl, ImVec2 lo, ImVec2 hi, ImU32 colour);

}  // namespace hl
