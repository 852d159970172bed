// The game's window: the 3D view of the scenes' shapes from the active camera, every UI widget
// of the scenes where the display lays it out, the on-screen driving controls, sound, and the
// player's keyboard, mouse, touch and tilt. The platform's libraries stay behind this header:
// SDL2, OpenGL 3.3 and Dear ImGui's backends on the desktop; a browser's would put the page's
// canvas, WebGL2 and its html5 events here.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hl/picture.h"
#include "hl/player_input.h"
#include "hl/result.h"

namespace hl {

class Engine;
class DrivingInput;
class UiPointer;

// What the picture may cost.
enum class Quality {
  automatic,  // high on graphics hardware, low on a software renderer
  low,        // hard edges; buildings darken the ground at their feet, cast no long shadows
  high,       // edges smoothed by 4x multisampling; buildings cast their shadows along the sun
};

struct WindowSettings {
  std::string title = "Haulage";
  int width = 1280;  // pixels
  int height = 720;  // pixels
  bool fullscreen = false;
  float pixels_per_dp = 0.0f;  // the screen's pixels per dp (0: the short side is 360 dp)
  Insets safe_area;            // dp the screen's edges keep from the game, as a phone's notch does
  bool vsync = true;
  bool audio = true;
  // SIGINT and SIGTERM close the window as the player would; false: they end the process at once,
  // as they end a headless run (a scenario watched in the window would otherwise play on to its
  // end without it).
  bool signals_close = true;
  Quality quality = Quality::automatic;
  bool count_fragments = false;  // count the fragments each frame draws (FrameReport::fragments)
};

// What the last drawn frame held.
struct FrameReport {
  int shapes = 0;   // shapes inside the camera's view and not hidden behind nearer boxes
  int widgets = 0;  // UI widgets drawn
  bool camera = false;
  int hidden = 0;           // parts of shapes in the view that nearer boxes hide, and so were not drawn
  long long triangles = 0;  // handed to the graphics library: the 3D view's and the UI's
  long long fragments = 0;  // drawn, that passed the depth test, when counted (an earlier frame's)
  bool drawn = true;        // false when the frame was the same as the one shown, which stayed
};

class GameWindow {
 public:
  // Opens the window; a failure (no display, no OpenGL 3.3) says why. Each platform's window
  // source defines it: the desktop's is SDL2's (sdl_window.cpp).
  [[nodiscard]] static Result<std::unique_ptr<GameWindow>> open(const WindowSettings& settings);
  virtual ~GameWindow() = default;

  // Adds what the player did since the last call to `input`, in order: the screen's size when it
  // opens or changes (a resize), keys, the mouse (finger 0 while its button is held), touches, tilt, presses
  // on the sandbox's ad and consent screens (as what they did), and losing focus or being
  // minimised as the app's pause, coming back as its resume. Returns false once the player
  // closes the window.
  virtual bool poll(std::vector<PlayerInput>& input) = 0;
  // Draws the scenes as they are now and shows the frame, unless it would be the same as the frame
  // the window shows (then it stays); sound follows the scenes too.
  virtual void draw(Engine& engine, const DrivingInput& input, const UiPointer& ui) = 0;
  // Draws the current frame again and reads its pixels back, at the drawable's full resolution.
  [[nodiscard]] virtual Picture capture(Engine& engine, const DrivingInput& input, const UiPointer& ui) = 0;
  [[nodiscard]] virtual FrameReport last_frame() const = 0;
  // The window's size in the units its positions come in and the UI is laid out in: points on the
  // desktop, CSS pixels in a browser. The drawable may hold more pixels than that (a high-density
  // display's device pixel ratio); that is the window's own business, seen only in a capture.
  [[nodiscard]] virtual glm::ivec2 size() const = 0;
  // The app is in the background: the window has lost the focus or is minimised (a browser: the
  // page is hidden). The game then stands still, as a phone's app does there.
  [[nodiscard]] virtual bool in_background() const = 0;
  // A notice the window shows over the game until it is given another (empty: none): what the
  // player must know though the game cannot say it, such as progress not being saved.
  virtual void show_notice(std::string text) = 0;
  // While the game stands still in the background the window makes no sound; `false` again once
  // it plays on.
  virtual void suspend_sound(bool suspended) = 0;
};

}  // namespace hl
