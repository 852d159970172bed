#include "ui_hud.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "hl/object.h"
#include "ui_fill.h"
#include "ui_text.h"

namespace hl {

namespace {

constexpr float kMapMetres = 60.0f;  // m from the map's centre to its edge
constexpr double kConfettiSeconds = 2.6;
constexpr double kFlashSeconds = 1.2;
constexpr int kConfetti = 90;

const ImU32 kPanel = IM_COL32(16, 20, 28, 170);
const ImU32 kInk = IM_COL32(250, 250, 250, 255);
const ImU32 kGold = IM_COL32(246, 196, 36, 255);
const ImU32 kRoute = IM_COL32(60, 170, 255, 255);

struct Painter {
  ImDrawList& dl;
  const ImFont& font;
  float ppd;  // pixels per dp
  [[nodiscard]] ImVec2 at(glm::vec2 dp) const { return {dp.x * ppd, dp.y * ppd}; }
  void panel(const Box& b, float round_dp) const {
    fill_rounded(dl, at(b.lo), at(b.hi), kPanel, round_dp * ppd);
  }
  void text(const Box& b, std::string_view s, float size_dp, ImU32 colour, bool shadowed = false) const {
    draw_text_in(dl, font, s, b.lo * ppd, b.hi * ppd, size_dp * ppd, colour, shadowed);
  }
};

glm::vec2 rotated(glm::vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A chevron pointing up, turned by `a` radians clockwise, in a box of `r` dp round `centre`: the
// vehicle on the map.
void chevron(const Painter& p, glm::vec2 centre, float r, float a, ImU32 colour) {
  const glm::vec2 tip(0.0f, -r), left(-0.7f * r, 0.55f * r), notch(0.0f, 0.2f * r),
      right(0.7f * r, 0.55f * r);
  auto pt = [&](glm::vec2 v) { return p.at(centre + rotated(v, a)); };
  p.dl.AddTriangleFilled(pt(tip), pt(left), pt(notch), colour);
  p.dl.AddTriangleFilled(pt(tip), pt(notch), pt(right), colour);
}

// An arrow with a head and a shaft, pointing up turned by `a` radians clockwise: the way to go.
void arrow(const Painter& p, glm::vec2 centre, float r, float a, ImU32 colour) {
  auto pt = [&](float x, float y) { return p.at(centre + rotated({x * r, y * r}, a)); };
  p.dl.AddTriangleFilled(pt(0.0f, -1.0f), pt(-0.65f, -0.1f), pt(0.65f, -0.1f), colour);
  p.dl.AddQuadFilled(pt(-0.24f, -0.1f), pt(0.24f, -0.1f), pt(0.24f, 0.85f), pt(-0.24f, 0.85f), colour);
}

void draw_map(const Painter& p, const Hud& hud, const Box& box) {
  p.panel(box, 10.0f);
  const glm::vec2 centre = (box.lo + box.hi) * 0.5f;
  const float scale = box.size().x * 0.5f / kMapMetres;  // dp a metre
  const glm::vec2 fwd = glm::normalize(glm::vec2(hud.heading.x, hud.heading.z) + glm::vec2(0.0f, 1e-6f));
  const glm::vec2 right(fwd.y, -fwd.x);
  const glm::vec2 at(hud.vehicle.x, hud.vehicle.z);
  // Heading up: ahead is up the map, the right-hand side to the right.
  auto on_map = [&](glm::vec2 world) {
    const glm::vec2 d = world - at;
    return centre + glm::vec2(glm::dot(d, right), -glm::dot(d, fwd)) * scale;
  };
  p.dl.PushClipRect(p.at(box.lo), p.at(box.hi), true);
  for (const MapBlock& b : hud.blocks) {
    const glm::vec2 ax(std::cos(b.yaw), -std::sin(b.yaw));  // the block's +X on the ground
    const glm::vec2 az(std::sin(b.yaw), std::cos(b.yaw));   // its +Z
    const glm::vec2 hx = ax * b.half.x, hz = az * b.half.y;
    p.dl.AddQuadFilled(p.at(on_map(b.center - hx - hz)), p.at(on_map(b.center + hx - hz)),
                       p.at(on_map(b.center + hx + hz)), p.at(on_map(b.center - hx + hz)),
                       IM_COL32(150, 156, 168, 200));
  }
  if (hud.route.size() >= 2) {
    std::vector<ImVec2> line;
    line.reserve(hud.route.size() + 1);
    line.push_back(p.at(on_map(at)));
    for (std::size_t i = 1; i < hud.route.size(); ++i) line.push_back(p.at(on_map(hud.route[i])));
    p.dl.AddPolyline(line.data(), static_cast<int>(line.size()), kRoute, 0, 3.0f * p.ppd);
  }
  if (hud.has_target) {
    // A target beyond the map's edge sits on the edge, in its direction.
    glm::vec2 t = on_map(glm::vec2(hud.target.x, hud.target.z)) - centre;
    const float room = box.size().x * 0.5f - 6.0f;
    const float far = std::max(std::abs(t.x), std::abs(t.y));
    if (far > room) t *= room / far;
    fill_disc(p.dl, p.at(centre + t), 5.0f * p.ppd, kGold);
    p.dl.AddCircle(p.at(centre + t), 7.5f * p.ppd, kGold, 0, 1.5f * p.ppd);
  }
  chevron(p, centre, 7.0f, 0.0f, kInk);
  p.dl.PopClipRect();
}

std::string grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

void draw_coins(const Painter& p, const Box& b, const std::string& label) {
  p.panel(b, b.size().y * 0.5f);
  const float r = b.size().y * 0.32f;
  const glm::vec2 coin(b.lo.x + b.size().y * 0.5f, (b.lo.y + b.hi.y) * 0.5f);
  draw_coin(p.dl, p.at(coin), r * p.ppd);
  p.text(coins_label_box(b), label, 16.0f, kInk);
}

void driving(const Painter& p, const Hud& hud, const HudLayout& l) {
  draw_map(p, hud, l.map);
  draw_coins(p, l.coins, grouped(hud.coins));
  p.panel(l.speed, 10.0f);
  p.text(l.speed, std::to_string(static_cast<int>(std::lround(hud.speed_kmh))) + " km/h", 18.0f, kInk);
  if (!hud.has_target) return;
  const glm::vec2 c = (l.arrow.lo + l.arrow.hi) * 0.5f;
  const float r = l.arrow.size().y * 0.5f;
  fill_disc(p.dl, p.at(c), r * p.ppd, kPanel);
  arrow(p, c, r * 0.7f, bearing_to_target(hud), kGold);
  p.text(l.objective, hud.objective, 16.0f, kInk, true);
  const float metres =
      glm::distance(glm::vec2(hud.vehicle.x, hud.vehicle.z), glm::vec2(hud.target.x, hud.target.z));
  p.text(l.distance, std::to_string(static_cast<int>(std::lround(metres))) + " m", 14.0f, kGold, true);
}

// A cheap, repeatable hash to scatter the confetti the same way every time.
float scatter(int i, int salt) {
  unsigned h = static_cast<unsigned>(i) * 2654435761u ^ static_cast<unsigned>(salt) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Confetti thrown up from the middle of the panel's title, falling under gravity and tumbling,
// kept to `area`. The ads are drawn over the UI, so none of it covers a banner.
void confetti(const Painter& p, const Box& area, glm::vec2 from, double t) {
  if (t < 0.0 || t > kConfettiSeconds) return;
  static const ImU32 colours[] = {IM_COL32(246, 196, 36, 255), IM_COL32(60, 170, 255, 255),
                                  IM_COL32(240, 80, 90, 255), IM_COL32(90, 210, 120, 255),
                                  IM_COL32(250, 250, 250, 255)};
  const float fade = static_cast<float>(std::clamp((kConfettiSeconds - t) / 0.6, 0.0, 1.0));
  const float secs = static_cast<float>(t);
  p.dl.PushClipRect(p.at(area.lo), p.at(area.hi), true);
  for (int i = 0; i < kConfetti; ++i) {
    const float angle = (scatter(i, 1) - 0.5f) * 2.4f;    // radians off straight up
    const float speed = 120.0f + 200.0f * scatter(i, 2);  // dp a second
    const glm::vec2 v = rotated({0.0f, -speed}, angle);
    const glm::vec2 pos = from + v * secs + glm::vec2(0.0f, 0.5f * 300.0f * secs * secs);
    const float spin = secs * (4.0f + 8.0f * scatter(i, 3)) + 6.3f * scatter(i, 4);
    const glm::vec2 hx = rotated({3.5f, 0.0f}, spin), hy = rotated({0.0f, 2.0f}, spin);
    ImU32 c = colours[i % 5];
    c = (c & 0x00ffffffu) | (static_cast<ImU32>(255.0f * fade) << 24);
    p.dl.AddQuadFilled(p.at(pos - hx - hy), p.at(pos + hx - hy), p.at(pos + hx + hy), p.at(pos - hx + hy), c);
  }
  p.dl.PopClipRect();
}

// A red glow in from the edges of `area`, fading out (under the ads, like all the UI).
void failure_flash(const Painter& p, const Box& area, double t) {
  if (t < 0.0 || t > kFlashSeconds) return;
  const float a = static_cast<float>(1.0 - t / kFlashSeconds);
  const ImU32 red = IM_COL32(230, 40, 40, static_cast<int>(170.0f * a));
  const ImU32 clear = IM_COL32(230, 40, 40, 0);
  const glm::vec2 lo = area.lo, hi = area.hi;
  const float edge = std::min(area.size().x, area.size().y) * 0.25f;
  p.dl.AddRectFilledMultiColor(p.at(lo), p.at({hi.x, lo.y + edge}), red, red, clear, clear);
  p.dl.AddRectFilledMultiColor(p.at({lo.x, hi.y - edge}), p.at(hi), clear, clear, red, red);
  p.dl.AddRectFilledMultiColor(p.at(lo), p.at({lo.x + edge, hi.y}), red, clear, clear, red);
  p.dl.AddRectFilledMultiColor(p.at({hi.x - edge, lo.y}), p.at(hi), clear, red, red, clear);
}

void outcome(const Painter& p, const Hud& hud, const Display& display, double now) {
  const auto title = hud.panel_title.lock();
  const auto* text = title ? title->get_component<Text>() : nullptr;
  if (!text) return;
  const double t = now - hud.outcome_since;
  const Box title_box = layout_box(*text, display);
  const Box line = outcome_line_box(title_box);
  if (hud.outcome == Outcome::completed) {
    confetti(p, display.screen(), (title_box.lo + title_box.hi) * 0.5f, t);
    if (hud.earned > 0) {
      const float mid = (line.lo.x + line.hi.x) * 0.5f, half = std::min(line.size().x * 0.5f, 100.0f);
      const Box pill{{mid - half, line.lo.y}, {mid + half, line.hi.y}};
      fill_rounded(p.dl, p.at(pill.lo), p.at(pill.hi), IM_COL32(16, 20, 28, 235),
                   pill.size().y * 0.5f * p.ppd);
      draw_coins(p, pill, "+" + grouped(counted_coins(hud.earned, t)) + " coins");
    }
  } else if (hud.outcome == Outcome::failed) {
    failure_flash(p, display.screen(), t);
    // The reason shakes as it comes up, then stands still.
    const float shake =
        t < 0.45 ? 5.0f * std::sin(static_cast<float>(t) * 60.0f) * static_cast<float>(1.0 - t / 0.45) : 0.0f;
    if (!hud.reason.empty()) {
      // On a backing of its own, so that nothing under the panel's backdrop shows through it.
      fill_rounded(p.dl, p.at(line.lo), p.at(line.hi), IM_COL32(16, 20, 28, 235), 8.0f * p.ppd);
      p.text({line.lo + glm::vec2(shake, 0.0f), line.hi + glm::vec2(shake, 0.0f)}, hud.reason, 17.0f,
             IM_COL32(255, 120, 110, 255), true);
    }
  }
}

}  // namespace

void draw_hud(ImDrawList& dl, const ImFont& font, const Hud& hud, const Display& display, float left_floor,
              double now) {
  const Painter p{dl, font, display.pixels_per_dp};
  if (hud.driving) driving(p, hud, hud_layout(display, left_floor));
  if (hud.outcome != Outcome::none) outcome(p, hud, display, now);
}

}  // namespace hl
