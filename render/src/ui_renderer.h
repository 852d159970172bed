// Every UI widget of the scenes, drawn with Dear ImGui from its rect and colour: text, images
// (panels, and progress bars by their fill), sliders and push buttons, and over them the
// on-screen driving controls. One function per kind; the UI keeps no game state.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "hl/components.h"

struct ImDrawList;
struct ImFont;

namespace hl {

class Engine;
class DrivingInput;
class UiPointer;

class UiRenderer {
 public:
  explicit UiRenderer(ImFont* font) : font_(font) {}
  // Draws into the background list of the current ImGui frame; returns the widgets drawn.
  int draw(Engine& engine, const DrivingInput& input, const UiPointer& ui, glm::vec2 screen, glm::vec2 hover);

 private:
  void text(ImDrawList& dl, const Text& t, glm::vec2 screen);
  void image(ImDrawList& dl, const Image& i, glm::vec2 screen);
  void slider(ImDrawList& dl, const Slider& s, glm::vec2 screen);
  void button(ImDrawList& dl, const Button& b, glm::vec2 screen, bool held, bool hovered);
  void controls(ImDrawList& dl, const DrivingInput& input, glm::vec2 screen);
  void label(ImDrawList& dl, const char* text, glm::vec2 lo, glm::vec2 hi, float size, unsigned colour,
             bool shadowed);
  ImFont* font_;
  std::vector<Widget*> widgets_;
};

}  // namespace hl
