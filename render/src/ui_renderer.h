// Every UI widget of the scenes, drawn with Dear ImGui where the display lays it out: text, images
// (panels, and progress bars by their fill), sliders and push buttons (a stored choice drawn as
// chosen), and under them the on-screen driving controls. One function per kind; the UI keeps no
// game state.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "hl/components.h"
#include "hl/ui_layout.h"

struct ImDrawList;
struct ImFont;

namespace hl {

class Engine;
class DrivingInput;
class UiPointer;

class UiRenderer {
 public:
  explicit UiRenderer(ImFont* font) : font_(font) {}
  // Draws into the background list of the current ImGui frame, `hover` being where the mouse is
  // in pixels; returns the widgets drawn.
  int draw(Engine& engine, const DrivingInput& input, const UiPointer& ui, const Display& display,
           glm::vec2 hover);

 private:
  struct Px {
    glm::vec2 lo, hi;
  };
  [[nodiscard]] Px pixels_of(const Box& dp) const;
  void text(ImDrawList& dl, const Text& t);
  void image(ImDrawList& dl, const Image& i);
  void slider(ImDrawList& dl, const Slider& s);
  void button(ImDrawList& dl, const Button& b, bool held, bool hovered);
  void controls(ImDrawList& dl, const DrivingInput& input);
  ImFont* font_;
  Display display_;
  std::vector<Widget*> widgets_;
};

}  // namespace hl
