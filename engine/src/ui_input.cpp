/*
 * Turns pointer samples into button presses and slider moves. PrimaryPointer compares each sample
 * with the one before and calls down, move or up on the UiPointer, which holds the pressed widget
 * in between. The widget is found by testing boxes from the back of the widget list.
 */
#include "hl/ui_input.h"

#include <algorithm>

#include "hl/engine.h"

namespace hl {
namespace {

// Starts at the hit object and climbs its parents, so a press on a picture inside a button reaches
// the button. Disabled handlers are passed over.
Widget* handler_for(Widget& hit) {
  for (GameObject* o = &hit.object(); o; o = o->parent())
    for (const auto& c : o->components()) {
      if (auto* b = dynamic_cast<Button*>(c.get()); b && b->enabled()) return b;
      if (auto* s = dynamic_cast<Slider*>(c.get()); s && s->enabled()) return s;
    }
  return nullptr;
}

}  // namespace

void widgets_in_draw_order(Engine& engine, std::vector<Widget*>& out) {
  out.clear();
  for (Widget* w : engine.components_of<Widget>())
    if (w->enabled() && w->object().active_in_hierarchy()) out.push_back(w);
}

bool takes_press(Widget& w, glm::vec2 at, const Display& display) {
  return !dynamic_cast<Text*>(&w) && layout_box(w, display).contains(at);
}

Widget* press_target(Engine& engine, glm::vec2 p, const Display& display) {
  std::vector<Widget*> widgets;
  widgets_in_draw_order(engine, widgets);
  const glm::vec2 at = display.dp_at(p);
  // The first widget that takes the press ends the search even if it has no handler, so a plain
  // panel blocks what lies behind it.
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
    if (takes_press(**it, at, display)) return handler_for(**it);
  return nullptr;
}

Widget* UiPointer::held() const {
  auto alive = alive_.lock();
  // The weak reference is tested before widget_ is handed out, as the object may have gone during
  // the press.
  if (!widget_ || !alive || alive->destroyed()) return nullptr;
  return widget_;
}

const Button* UiPointer::held_button() const { return dynamic_cast<const Button*>(held()); }

void UiPointer::drag_slider(glm::vec2 p, const Display& display) const {
  auto* s = dynamic_cast<Slider*>(held());
  if (!s || !s->object().active_in_hierarchy()) return;
  // The knob is as wide as the box is high, and its centre travels between the box's ends less
  // half of that.
  const Box box = layout_box(*s, display);
  // A box 200 wide and 40 high leaves 160 of travel. A press 100 from its left end gives (100 -
  // 20) / 160 = 0.5, the middle of the value range.
  const float travel = box.size().x - box.size().y;
  if (box.empty() || travel <= 0.0f) return;
  float f = std::clamp((display.dp_at(p).x - box.lo.x - box.size().y * 0.5f) / travel, 0.0f, 1.0f);
  s->set_value(s->min_value + f * (s->max_value - s->min_value));
}

void UiPointer::down(Engine& engine, glm::vec2 p, const Display& display) {
  widget_ = press_target(engine, p, display);
  alive_ = widget_ ? widget_->object().weak_from_this() : std::weak_ptr<GameObject>();
  if (auto* b = dynamic_cast<Button*>(widget_)) b->pointer_down();
  drag_slider(p, display);
}

void UiPointer::move(Engine& /*engine*/, glm::vec2 p, const Display& display) { drag_slider(p, display); }

void UiPointer::up(Engine& engine, glm::vec2 p, const Display& display) {
  // Read before the two fields are cleared, since held() needs both.
  Widget* was = held();
  widget_ = nullptr;
  alive_.reset();
  auto* b = dynamic_cast<Button*>(was);
  if (!b) return;
  // The release reaches the button it went down on, wherever it happens; a click needs both on it.
  b->pointer_up();
  if (press_target(engine, p, display) == b) b->press();
}

void PrimaryPointer::event(Engine& engine, UiPointer& ui, glm::vec2 p, const Display& display, bool down) {
  auto& ptr = engine.pointer;
  if (down && !down_) {
    ptr.down = true;
    ptr.held = true;
    ui.down(engine, p, display);
  } else if (down) {
    ptr.held = true;
    // Moving p.x by 0.05 on a display 1000 pixels wide adds 5.
    ptr.mouse_x += (p.x - last_.x) * display.pixels.x * 0.1f;
    ui.move(engine, p, display);
  } else if (down_) {
    ptr.held = false;
    ui.up(engine, p, display);
  }
  last_ = p;
  down_ = down;
}

}  // namespace hl
