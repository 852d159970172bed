#include "ui_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/ui_input.h"
#include "ui_fill.h"

namespace hl {
namespace {

ImU32 rgba(const glm::vec4& c, float alpha_scale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha_scale, 0.0f, 1.0f)));
}
ImVec2 px(glm::vec2 v) { return {v.x, v.y}; }

struct Box {
  glm::vec2 lo, hi;
};
Box box_of(const glm::vec4& rect, glm::vec2 screen) {
  glm::vec2 lo(rect.x * screen.x, rect.y * screen.y);
  return {lo, lo + glm::vec2(rect.z * screen.x, rect.w * screen.y)};
}

float luminance(const glm::vec4& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

// Text centred in its box, on one line when it fits, else broken between words, shrunk until it
// fits; free-standing text has a soft shadow so it reads on any background.
void UiRenderer::label(ImDrawList& dl, const char* text, glm::vec2 lo, glm::vec2 hi, float size,
                       unsigned colour, bool shadowed) {
  if (!text || !*text) return;
  glm::vec2 room = glm::max(hi - lo, glm::vec2(1.0f));
  const bool words = std::strchr(text, ' ') != nullptr;
  auto fits = [&](ImVec2 e) { return e.x <= room.x + 0.5f && e.y <= room.y + 0.5f; };
  ImVec2 extent;
  float wrap = 0.0f;
  for (;;) {
    extent = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    wrap = 0.0f;
    if (fits(extent)) break;
    if (words) {
      extent = font_->CalcTextSizeA(size, FLT_MAX, room.x, text);
      wrap = room.x;
      if (fits(extent)) break;
    }
    if (size <= 8.0f) break;
    size = std::max(8.0f, size * 0.9f);
  }
  glm::vec2 at = glm::floor(lo + (room - glm::vec2(extent.x, extent.y)) * 0.5f);
  if (shadowed) {
    ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(((colour >> IM_COL32_A_SHIFT) & 0xFF) * 0.45f));
    float off = std::max(1.0f, size / 24.0f);
    dl.AddText(font_, size, ImVec2(at.x + off, at.y + off), shadow, text, nullptr, wrap);
  }
  dl.AddText(font_, size, px(at), colour, text, nullptr, wrap);
}

void UiRenderer::text(ImDrawList& dl, const Text& t, glm::vec2 screen) {
  Box b = box_of(t.rect, screen);
  label(dl, t.text.c_str(), b.lo, b.hi, t.font_size * screen.y / 720.0f, rgba(t.color), true);
}

void UiRenderer::image(ImDrawList& dl, const Image& i, glm::vec2 screen) {
  Box b = box_of(i.rect, screen);
  // Panels are square; small images and bars get softened corners.
  bool panel = i.rect.z > 0.6f || i.rect.w > 0.6f;
  float round = panel ? 0.0f : std::min(b.hi.y - b.lo.y, b.hi.x - b.lo.x) * 0.15f;
  float fill = std::clamp(i.fill_amount, 0.0f, 1.0f);
  if (fill >= 1.0f) {
    fill_rounded(dl, px(b.lo), px(b.hi), rgba(i.color), round);
    return;
  }
  // A progress bar: the track, then the filled part from the left.
  fill_rounded(dl, px(b.lo), px(b.hi), rgba(i.color * glm::vec4(0.35f, 0.35f, 0.35f, 0.8f)), round);
  if (fill > 0.0f)
    fill_rounded(dl, px(b.lo), ImVec2(b.lo.x + (b.hi.x - b.lo.x) * fill, b.hi.y), rgba(i.color), round);
}

void UiRenderer::slider(ImDrawList& dl, const Slider& s, glm::vec2 screen) {
  Box b = box_of(s.rect, screen);
  float h = b.hi.y - b.lo.y;
  float mid = (b.lo.y + b.hi.y) * 0.5f;
  float span = s.max_value - s.min_value;
  float f = span != 0.0f ? std::clamp((s.value() - s.min_value) / span, 0.0f, 1.0f) : 0.0f;
  float x = b.lo.x + (b.hi.x - b.lo.x) * f;
  float track = std::max(2.0f, h * 0.25f);
  fill_rounded(dl, ImVec2(b.lo.x, mid - track), ImVec2(b.hi.x, mid + track), IM_COL32(40, 40, 48, 200),
               track);
  fill_rounded(dl, ImVec2(b.lo.x, mid - track), ImVec2(x, mid + track), rgba(s.color), track);
  fill_disc(dl, ImVec2(x, mid), h * 0.5f, IM_COL32(245, 245, 245, 255));
  dl.AddCircle(ImVec2(x, mid), h * 0.5f, IM_COL32(0, 0, 0, 120), 0, 1.5f);
}

void UiRenderer::button(ImDrawList& dl, const Button& btn, glm::vec2 screen, bool held, bool hovered) {
  Box b = box_of(btn.rect, screen);
  float round = std::min(b.hi.y - b.lo.y, b.hi.x - b.lo.x) * 0.2f;
  glm::vec4 c = btn.color;
  if (!btn.interactable) {
    float grey = luminance(c);
    c = glm::vec4(glm::mix(glm::vec3(c), glm::vec3(grey), 0.7f) * 0.6f, c.a * 0.7f);
  } else if (held) {
    c = glm::vec4(glm::vec3(c) * 0.7f, c.a);
  } else if (hovered) {
    c = glm::vec4(glm::min(glm::vec3(c) * 1.12f + 0.04f, glm::vec3(1.0f)), c.a);
  }
  fill_rounded(dl, px(b.lo), px(b.hi), rgba(c), round);
  dl.AddRect(px(b.lo), px(b.hi), IM_COL32(0, 0, 0, 90), round, 0, 1.5f);
  ImU32 ink = luminance(c) > 0.55f ? IM_COL32(20, 20, 24, 255) : IM_COL32(250, 250, 250, 255);
  if (!btn.interactable) ink = IM_COL32(200, 200, 200, 160);
  // A text object on the button is its label, as the scene draws it; its own label otherwise.
  for (const auto& child : btn.object().children())
    if (child->active_in_hierarchy() && child->get_component<Text>()) return;
  glm::vec2 pad = (b.hi - b.lo) * glm::vec2(0.06f, 0.12f);
  label(dl, btn.label.c_str(), b.lo + pad, b.hi - pad, (b.hi.y - b.lo.y) * 0.5f, ink, false);
}

void UiRenderer::controls(ImDrawList& dl, const DrivingInput& input, glm::vec2 screen) {
  using K = OnScreenControl::Kind;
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
      label(dl, c.kind == K::accelerate ? "GO" : "STOP", lo, hi, s * 0.9f, ink, false);
    }
  }
}

int UiRenderer::draw(Engine& engine, const DrivingInput& input, const UiPointer& ui, glm::vec2 screen,
                     glm::vec2 hover) {
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  widgets_in_draw_order(engine, widgets_);
  glm::vec2 at = hover / screen;
  const Widget* under = press_target(engine, at);
  const Button* held = ui.held_button();
  if (input.controls_shown()) controls(dl, input, screen);
  for (Widget* w : widgets_) {
    if (auto* t = dynamic_cast<Text*>(w))
      text(dl, *t, screen);
    else if (auto* i = dynamic_cast<Image*>(w))
      image(dl, *i, screen);
    else if (auto* s = dynamic_cast<Slider*>(w))
      slider(dl, *s, screen);
    else if (auto* b = dynamic_cast<Button*>(w))
      button(dl, *b, screen, b == held, b == under);
  }
  return static_cast<int>(widgets_.size());
}

}  // namespace hl
