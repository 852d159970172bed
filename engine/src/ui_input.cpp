#include "hl/ui_input.h"

#include <algorithm>

#include "hl/engine.h"

namespace hl {
namespace {

void collect(GameObject& o, std::vector<Widget*>& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled()) out.push_back(w);
  for (const auto& child : o.children()) collect(*child, out);
}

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
  for (Scene* s : engine.scenes())
    if (s)
      for (const auto& r : s->roots) collect(*r, out);
}

bool rect_contains(const glm::vec4& rect, glm::vec2 p) {
  return p.x >= rect.x && p.y >= rect.y && p.x <= rect.x + rect.z && p.y <= rect.y + rect.w;
}

Widget* press_target(Engine& engine, glm::vec2 p) {
  std::vector<Widget*> widgets;
  widgets_in_draw_order(engine, widgets);
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
    Widget* w = *it;
    if (dynamic_cast<Text*>(w) || !rect_contains(w->rect, p)) continue;
    return handler_for(*w);
  }
  return nullptr;
}

Widget* UiPointer::held() const {
  auto alive = alive_.lock();
  if (!widget_ || !alive || alive->destroyed()) return nullptr;
  return widget_;
}

const Button* UiPointer::held_button() const { return dynamic_cast<const Button*>(held()); }

void UiPointer::drag_slider(glm::vec2 p) const {
  auto* s = dynamic_cast<Slider*>(held());
  if (!s || !s->object().active_in_hierarchy() || s->rect.z <= 0.0f) return;
  float f = std::clamp((p.x - s->rect.x) / s->rect.z, 0.0f, 1.0f);
  s->set_value(s->min_value + f * (s->max_value - s->min_value));
}

void UiPointer::down(Engine& engine, glm::vec2 p) {
  widget_ = press_target(engine, p);
  alive_ = widget_ ? widget_->object().weak_from_this() : std::weak_ptr<GameObject>();
  if (auto* b = dynamic_cast<Button*>(widget_)) b->pointer_down();
  drag_slider(p);
}

void UiPointer::move(Engine& /*engine*/, glm::vec2 p) { drag_slider(p); }

void UiPointer::up(Engine& engine, glm::vec2 p) {
  Widget* was = held();
  widget_ = nullptr;
  alive_.reset();
  auto* b = dynamic_cast<Button*>(was);
  if (!b) return;
  // The release reaches the button it went down on, wherever it happens; a click needs both on it.
  b->pointer_up();
  if (press_target(engine, p) == b) b->press();
}

void PrimaryPointer::event(Engine& engine, UiPointer& ui, glm::vec2 p, glm::vec2 screen, bool down) {
  auto& ptr = engine.pointer;
  if (down && !down_) {
    ptr.down = true;
    ptr.held = true;
    ui.down(engine, p);
  } else if (down) {
    ptr.held = true;
    ptr.mouse_x += (p.x - last_.x) * screen.x * 0.1f;
    ui.move(engine, p);
  } else if (down_) {
    ptr.held = false;
    ui.up(engine, p);
  }
  last_ = p;
  down_ = down;
}

}  // namespace hl
