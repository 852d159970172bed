// The game's window: the 3D view of the scenes' shapes from the active camera, every UI widget
// of the scenes drawn from their rects, the on-screen driving controls, sound, and the player's
// keyboard, mouse, touch and tilt. SDL2, OpenGL 3.3 and Dear ImGui stay behind this header.
#pragma once

#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hl/player_input.h"

namespace hl {

class Engine;
class DrivingInput;
class UiPointer;

struct WindowSettings {
  std::string title = "Haulage";
  int width = 1280;  // pixels
  int height = 720;  // pixels
  bool fullscreen = false;
  bool vsync = true;
  bool audio = true;
};

// What the last drawn frame held.
struct FrameReport {
  int shapes = 0;   // shapes inside the camera's view and not hidden behind nearer boxes
  int widgets = 0;  // UI widgets drawn
  bool camera = false;
  int hidden = 0;  // parts of shapes in the view that nearer boxes hide, and so were not drawn
};

// How much of a picture is not background: a blank or single-colour frame has few colours and
// almost every pixel the same.
struct PictureStats {
  int colours = 0;           // distinct colours, at 5 bits a channel
  float dominant_share = 1;  // share of pixels in the most common colour
};

class GameWindow {
 public:
  // Opens the window; on failure (no display, no OpenGL 3.3) returns null and says why.
  static std::unique_ptr<GameWindow> open(const WindowSettings& settings, std::string& error);
  virtual ~GameWindow() = default;

  // Adds what the player did since the last call to `input`, in order: the screen's size when it
  // opens or changes, keys, the mouse (finger 0 while its button is held), touches, tilt, presses
  // on the sandbox's ad and consent screens (as what they did), and losing focus or being
  // minimised as the app's pause, coming back as its resume. Returns false once the player
  // closes the window.
  virtual bool poll(std::vector<PlayerInput>& input) = 0;
  // Draws the scenes as they are now and shows the frame; sound follows the scenes too.
  virtual void draw(Engine& engine, const DrivingInput& input, const UiPointer& ui) = 0;
  // Draws the current frame again and writes it as a PNG.
  [[nodiscard]] virtual bool screenshot(Engine& engine, const DrivingInput& input, const UiPointer& ui,
                                        const std::filesystem::path& file, PictureStats& stats,
                                        std::string& error) = 0;
  [[nodiscard]] virtual FrameReport last_frame() const = 0;
  [[nodiscard]] virtual glm::ivec2 size() const = 0;
  // While minimised the game stands still, as a phone's app does in the background.
  [[nodiscard]] virtual bool minimised() const = 0;
  [[nodiscard]] virtual double seconds() const = 0;  // a monotonic clock for pacing frames
};

}  // namespace hl
