// The scenes' on-screen widgets as a player meets them: the order they are drawn in, which one a
// pointer is over, and pressing buttons and dragging sliders. Positions are screen fractions,
// (0,0) top-left; the widgets are where the display lays them out (hl/ui_layout.h).
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "hl/components.h"
#include "hl/ui_layout.h"

namespace hl {

class Engine;

// Every widget shown now, back to front: the active scene, then the objects kept across loads;
// within a scene parents before children, siblings in order. Inactive objects and disabled widgets
// are left out.
void widgets_in_draw_order(Engine& engine, std::vector<Widget*>& out);

// Whether `w` takes a press at `at` (dp): a panel, image, button or slider whose box holds it
// (text is not a target).
[[nodiscard]] bool takes_press(Widget& w, glm::vec2 at, const Display& display);

// The button or slider that a press at `p` reaches: the front-most panel, image, button or slider
// under it takes the press (text is not a target), and the press goes to the first button or
// slider on that widget's object or its parents. A panel with neither swallows it.
[[nodiscard]] Widget* press_target(Engine& engine, glm::vec2 p, const Display& display);

// One pointer on the UI. A button is clicked when the pointer is lifted over the same button it
// went down on; a slider follows the pointer from the press until it is lifted.
class UiPointer {
 public:
  void down(Engine& engine, glm::vec2 p, const Display& display);
  void move(Engine& engine, glm::vec2 p, const Display& display);
  void up(Engine& engine, glm::vec2 p, const Display& display);
  // The button held down right now, for drawing it pressed (null when none or gone).
  [[nodiscard]] const Button* held_button() const;

 private:
  [[nodiscard]] Widget* held() const;
  void drag_slider(glm::vec2 p, const Display& display) const;
  Widget* widget_ = nullptr;
  std::weak_ptr<GameObject> alive_;
};

// The player's primary pointer (the mouse, or a first finger). It is the pointer the scripts read
// ("Mouse X" being a tenth of its sideways movement in pixels, as a mouse reports it) and the one
// that presses the UI.
class PrimaryPointer {
 public:
  // Goes down or moves while down (`down`), or lifts, at `p` in screen fractions on `display`.
  void event(Engine& engine, UiPointer& ui, glm::vec2 p, const Display& display, bool down);
  [[nodiscard]] bool down() const { return down_; }

 private:
  glm::vec2 last_{0.5f};
  bool down_ = false;
};

}  // namespace hl
