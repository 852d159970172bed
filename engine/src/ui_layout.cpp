/*
 * Works out where widgets, button labels and ad banners lie on a display. display_for builds the
 * Display with its inputs held in range, and the box functions place things inside its screen or
 * safe area. A widget laid out in its parent is resolved by recursion up the object tree.
 */
#include "hl/ui_layout.h"

#include <algorithm>

namespace hl {
namespace {

// Clamping both corners turns a box wholly outside into an empty one on the nearest edge, not an
// inverted one.
Box clipped(const Box& b, const Box& to) {
  Box c{glm::clamp(b.lo, to.lo, to.hi), glm::clamp(b.hi, to.lo, to.hi)};
  return c;
}

// The first widget on the nearest ancestor that has one.
const Widget* container_of(const Widget& w) {
  for (const GameObject* o = w.object().parent(); o; o = o->parent())
    for (const auto& c : o->components())
      if (const auto* parent = dynamic_cast<const Widget*>(c.get())) return parent;
  return nullptr;
}

}  // namespace

Box Display::safe() const {
  const glm::vec2 size = size_dp();
  glm::vec2 lo(safe_area.left, safe_area.top);
  glm::vec2 hi = size - glm::vec2(safe_area.right, safe_area.bottom);
  lo = glm::clamp(lo, glm::vec2(0.0f), size);
  // Insets that overlap give an empty box: with a width of 100 and insets of 70 and 60, hi comes
  // to 40 and is raised to lo at 70.
  hi = glm::max(glm::clamp(hi, glm::vec2(0.0f), size), lo);
  return {lo, hi};
}

Display display_for(glm::vec2 pixels, float pixels_per_dp, Insets safe_area) {
  Display d;
  d.pixels = glm::max(pixels, glm::vec2(1.0f));
  // Without a given scale, the shorter side is made to span kReferenceShortSide units. The pixel
  // size is at least 1 each way, so the scale stays above zero.
  d.pixels_per_dp =
      pixels_per_dp > 0.0f ? pixels_per_dp : std::min(d.pixels.x, d.pixels.y) / kReferenceShortSide;
  d.safe_area = {std::max(safe_area.left, 0.0f), std::max(safe_area.top, 0.0f),
                 std::max(safe_area.right, 0.0f), std::max(safe_area.bottom, 0.0f)};
  return d;
}

Box layout_box(const Widget& w, const Display& display) {
  Box in;
  switch (w.area) {
    case LayoutArea::screen:
      in = display.screen();
      break;
    case LayoutArea::safe:
      in = display.safe();
      break;
    case LayoutArea::parent:
      if (const Widget* parent = container_of(w))
        in = clipped(layout_box(*parent, display), display.safe());
      else
        in = display.safe();
      break;
  }
  const glm::vec2 size = in.size();
  // Anchors are fractions of the area and offsets are added to them. In an area from 0 to 200,
  // anchors 0.5 and 1 with offsets 10 and -10 give 110 to 190.
  Box b{in.lo + glm::vec2(w.anchor.x, w.anchor.y) * size + glm::vec2(w.offset.x, w.offset.y),
        in.lo + glm::vec2(w.anchor.z, w.anchor.w) * size + glm::vec2(w.offset.z, w.offset.w)};
  b.hi = glm::max(b.hi, b.lo);
  return b;
}

Box label_box(const Button& button, const Box& box) {
  const glm::vec2 size = box.size();
  const glm::vec4& a = button.label_anchor;
  Box b{box.lo + glm::vec2(a.x, a.y) * size, box.lo + glm::vec2(a.z, a.w) * size};
  // A quarter of the label's size, up to 6 by 3: a label 16 wide loses 4 at each side, one 100
  // wide loses 6.
  const glm::vec2 margin = glm::min(glm::vec2(6.0f, 3.0f), glm::max(b.size(), glm::vec2(0.0f)) * 0.25f);
  return {b.lo + margin, glm::max(b.hi - margin, b.lo + margin)};
}

Box banner_box(const ads::AdSize& size, ads::AdPosition position, const Display& display) {
  const Box safe = display.safe();
  const glm::vec2 room = safe.size();
  glm::vec2 s(size.width == ads::AdSize::full_width ? room.x : static_cast<float>(size.width),
              static_cast<float>(size.height));
  s = glm::clamp(s, glm::vec2(0.0f), room);
  const glm::vec2 spare = room - s;
  glm::vec2 at(0.5f);  // where the banner sits in the room it leaves, 0 to 1 each way
  using P = ads::AdPosition;
  switch (position) {
    case P::Top:
      at = {0.5f, 0.0f};
      break;
    case P::Bottom:
      at = {0.5f, 1.0f};
      break;
    case P::TopLeft:
      at = {0.0f, 0.0f};
      break;
    case P::TopRight:
      at = {1.0f, 0.0f};
      break;
    case P::BottomLeft:
      at = {0.0f, 1.0f};
      break;
    case P::BottomRight:
      at = {1.0f, 1.0f};
      break;
    case P::Center:
      break;
  }
  // A banner 320 wide in a room of 400 leaves 80 spare, so 0.5 puts it 40 from the left.
  const glm::vec2 lo = safe.lo + spare * at;
  return {lo, lo + s};
}

}  // namespace hl
