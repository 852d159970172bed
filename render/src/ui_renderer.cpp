#include "ui_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/hud.h"
#include "hl/ui_input.h"
#include "ui_fill.h"
#include "ui_hud.h"
#include "ui_text.h"

namespace hl {
namespace {

ImU32 rgba(const glm::vec4& c, float alpha_scale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha_scale, 0.0f, 1.0f)));
}
ImVec2 px(glm::vec2 v) { return {v.x, v.y}; }

float luminance(const glm::vec4& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// Whether `w` is, or lies in, a panel whose backdrop covers the whole screen.
bool in_covering_panel(const Widget& w, const Display& display) {
  for (const GameObject* o = &w.object(); o; o = o->parent())
    if (const auto* i = o->get_component<Image>();
        i && i->enabled() && layout_box(*i, display).contains(display.screen()))
      return true;
  return false;
}

}  // namespace

UiRenderer::Px UiRenderer::pixels_of(const Box& dp) const {
  return {dp.lo * display_.pixels_per_dp, dp.hi * display_.pixels_per_dp};
}

void UiRenderer::text(ImDrawList& dl, const Text& t) {
  Px b = pixels_of(layout_box(t, display_));
  draw_text_in(dl, *font_, t.text, b.lo, b.hi, t.font_size * display_.pixels_per_dp, rgba(t.color), true);
}

void UiRenderer::image(ImDrawList& dl, const Image& i) {
  Px b = pixels_of(layout_box(i, display_));
  // Panels are square; small images and bars get softened corners.
  glm::vec2 share = (b.hi - b.lo) / display_.pixels;
  bool panel = share.x > 0.6f || share.y > 0.6f;
  float round = panel ? 0.0f : std::min(b.hi.y - b.lo.y, b.hi.x - b.lo.x) * 0.15f;
  float fill = std::clamp(i.fill_amount, 0.0f, 1.0f);
  // Pictures the game's scenes name and the UI draws as shapes.
  if (i.sprite == "lock") {
    draw_padlock(dl, px(b.lo), px(b.hi), rgba(i.color));
    return;
  }
  if (i.sprite == "coin") {
    draw_coin(dl, ImVec2((b.lo.x + b.hi.x) * 0.5f, (b.lo.y + b.hi.y) * 0.5f),
              std::min(b.hi.x - b.lo.x, b.hi.y - b.lo.y) * 0.5f);
    return;
  }
  if (fill >= 1.0f) {
    fill_rounded(dl, px(b.lo), px(b.hi), rgba(i.color), round);
    return;
  }
  // A progress bar: the track, then the filled part from the left.
  fill_rounded(dl, px(b.lo), px(b.hi), rgba(i.color * glm::vec4(0.35f, 0.35f, 0.35f, 0.8f)), round);
  if (fill > 0.0f)
    fill_rounded(dl, px(b.lo), ImVec2(b.lo.x + (b.hi.x - b.lo.x) * fill, b.hi.y), rgba(i.color), round);
}

void UiRenderer::slider(ImDrawList& dl, const Slider& s) {
  Px b = pixels_of(layout_box(s, display_));
  float h = b.hi.y - b.lo.y;
  float mid = (b.lo.y + b.hi.y) * 0.5f;
  float span = s.max_value - s.min_value;
  float f = span != 0.0f ? std::clamp((s.value() - s.min_value) / span, 0.0f, 1.0f) : 0.0f;
  // The knob stays inside the box at both ends.
  float knob = h * 0.5f;
  float x0 = b.lo.x + knob, x1 = std::max(b.hi.x - knob, x0);
  float x = x0 + (x1 - x0) * f;
  float track = std::max(3.0f, h * 0.18f);
  // A light track with an edge, so that it shows on a dark panel as on a light one.
  fill_rounded(dl, ImVec2(x0, mid - track), ImVec2(x1, mid + track), IM_COL32(255, 255, 255, 90), track);
  dl.AddRect(ImVec2(x0, mid - track), ImVec2(x1, mid + track), IM_COL32(255, 255, 255, 150), track, 0, 1.0f);
  fill_rounded(dl, ImVec2(x0, mid - track), ImVec2(x, mid + track), rgba(s.color), track);
  fill_disc(dl, ImVec2(x, mid), knob, IM_COL32(245, 245, 245, 255));
  dl.AddCircle(ImVec2(x, mid), knob, IM_COL32(0, 0, 0, 140), 0, 1.5f);
}

void UiRenderer::button(ImDrawList& dl, const Button& btn, bool held, bool hovered) {
  const Box box = layout_box(btn, display_);
  Px b = pixels_of(box);
  float round = std::min(b.hi.y - b.lo.y, b.hi.x - b.lo.x) * 0.2f;
  glm::vec4 c = btn.color;
  const auto* choice = btn.object().get_component<StoredChoice>();
  const bool chosen = choice && choice->enabled() && choice->chosen();
  if (!btn.interactable) {
    float grey = luminance(c);
    c = glm::vec4(glm::mix(glm::vec3(c), glm::vec3(grey), 0.7f) * 0.6f, c.a * 0.7f);
  } else if (held) {
    c = glm::vec4(glm::vec3(c) * 0.7f, c.a);
  } else if (hovered) {
    c = glm::vec4(glm::min(glm::vec3(c) * 1.12f + 0.04f, glm::vec3(1.0f)), c.a);
  }
  // Of a set of choices, the ones not chosen are dimmed and the chosen one is ringed in blue.
  if (choice && !chosen) c = glm::vec4(glm::vec3(c) * 0.55f, c.a);
  fill_rounded(dl, px(b.lo), px(b.hi), rgba(c), round);
  dl.AddRect(px(b.lo), px(b.hi), IM_COL32(0, 0, 0, 90), round, 0, 1.5f);
  if (chosen) {
    float ring = std::max(2.0f, 3.0f * display_.pixels_per_dp);
    glm::vec2 in(ring * 0.5f);
    dl.AddRect(px(b.lo + in), px(b.hi - in), IM_COL32(25, 95, 215, 255), round, 0, ring);
  }
  ImU32 ink = luminance(c) > 0.55f ? IM_COL32(20, 20, 24, 255) : IM_COL32(250, 250, 250, 255);
  if (!btn.interactable) ink = IM_COL32(200, 200, 200, 160);
  // A text object on the button is its label, as the scene draws it; its own label otherwise.
  for (const auto& child : btn.object().children())
    if (child->active_in_hierarchy() && child->get_component<Text>()) return;
  Px l = pixels_of(label_box(btn, box));
  draw_text_in(dl, *font_, btn.label, l.lo, l.hi, btn.font_size * display_.pixels_per_dp, ink);
}

void UiRenderer::controls(ImDrawList& dl, const DrivingInput& input) {
  using K = OnScreenControl::Kind;
  const glm::vec2 screen = display_.pixels;
  for (const auto& c : input.controls()) {
    glm::vec2 centre = c.center * screen;
    glm::vec2 half = c.half * screen;
    ImU32 fill = c.pressed ? IM_COL32(255, 255, 255, 150) : IM_COL32(255, 255, 255, 80);
    ImU32 ink = IM_COL32(30, 30, 36, 220);
    if (c.kind == K::wheel) {
      float r = half.y;
      float a = glm::radians(input.wheel_angle());
      // Rim, hub and spokes meet without overlapping, so no pixel is blended twice.
      fill_ring(dl, px(centre), r * 0.99f, r * 0.85f, fill);
      fill_disc(dl, px(centre), r * 0.2f, fill);
      for (float spoke : {-90.0f, 30.0f, 150.0f}) {
        float s = glm::radians(spoke) + a;
        glm::vec2 d(std::cos(s), std::sin(s));
        dl.AddLine(px(centre + d * r * 0.2f), px(centre + d * r * 0.85f), fill, r * 0.1f);
      }
      continue;
    }
    glm::vec2 lo = centre - half, hi = centre + half;
    fill_rounded(dl, px(lo), px(hi), fill, std::min(half.x, half.y) * 0.3f);
    float s = std::min(half.x, half.y) * 0.55f;
    if (c.kind == K::left || c.kind == K::right) {
      float dir = c.kind == K::left ? -1.0f : 1.0f;
      dl.AddTriangleFilled(ImVec2(centre.x + dir * s, centre.y),
                           ImVec2(centre.x - dir * s * 0.6f, centre.y - s),
                           ImVec2(centre.x - dir * s * 0.6f, centre.y + s), ink);
    } else {
      glm::vec2 pad(4.0f * display_.pixels_per_dp);
      const char* label = c.kind == K::accelerate ? "GO" : c.kind == K::brake ? "STOP" : "VIEW";
      draw_text_in(dl, *font_, label, lo + pad, hi - pad, std::max(s * 0.9f, 12.0f * display_.pixels_per_dp),
                   ink);
    }
  }
}

int UiRenderer::draw(Engine& engine, const DrivingInput& input, const UiPointer& ui, const Display& display,
                     glm::vec2 hover) {
  display_ = display;
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  widgets_in_draw_order(engine, widgets_);
  // A panel that covers the screen, with what it holds, is drawn over every other widget, so that
  // no text of another part of the scene (a level's countdown) shows through it.
  std::stable_partition(widgets_.begin(), widgets_.end(),
                        [&](const Widget* w) { return !in_covering_panel(*w, display); });
  const Widget* under = press_target(engine, hover / display.pixels, display);
  const Button* held = ui.held_button();
  if (input.controls_shown()) controls(dl, input);
  for (Widget* w : widgets_) {
    if (auto* t = dynamic_cast<Text*>(w))
      text(dl, *t);
    else if (auto* i = dynamic_cast<Image*>(w))
      image(dl, *i);
    else if (auto* s = dynamic_cast<Slider*>(w))
      slider(dl, *s);
    else if (auto* b = dynamic_cast<Button*>(w))
      button(dl, *b, b == held, b == under);
  }
  const float left_floor =
      input.controls_shown() ? left_floor_of(input.controls(), display) : display.safe().hi.y;
  draw_hud(dl, *font_, engine.hud(), display, left_floor, engine.unscaled_time());
  return static_cast<int>(widgets_.size());
}

}  // namespace hl
