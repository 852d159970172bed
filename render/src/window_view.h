// What every platform's window draws and hears once its OpenGL context is current, and how it
// turns pointers into the player's input: the 3D view, the UI through Dear ImGui, the sandbox's
// ads and consent form and the window's notice over them, sound, and the mouse and fingers as the
// game's numbered fingers. A platform's window only opens its context, translates its own events
// into the calls below and shows the frame.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ad_overlay.h"
#include "audio_output.h"
#include "hl/picture.h"
#include "hl/player_input.h"
#include "hl/window.h"

struct ImDrawList;
struct ImFont;

namespace hl {

class Audio;
class SceneRenderer;
class UiGl;
class UiRenderer;

class WindowView {
 public:
  WindowView();
  ~WindowView();
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  // Needs the platform's context current. `audio`: the platform's sound output, or null for none;
  // `long_shadows`: buildings cast their shadows along the sun (else they darken their feet).
  [[nodiscard]] bool init(std::unique_ptr<AudioOutput> audio, bool long_shadows, std::string& error);

  // Works out the frame into the framebuffer of `drawable` pixels: the 3D view's parts and the UI
  // laid out on `display` (its units scaled up to the drawable), the sandbox screens and the
  // notice over it, `now` being the platform's clock in seconds. Returns a signature of all that
  // the picture is made of (the drawable's size included), never 0.
  std::uint64_t prepare(Engine& engine, const DrivingInput& input, const UiPointer& ui, glm::ivec2 drawable,
                        const Display& display, double now);
  // Draws the prepared frame into the current framebuffer.
  void paint();
  // Whether the prepared frame, of signature `frame`, differs from the one the window shows; if
  // so it is taken as shown (the caller paints and shows it). A screen that stands still costs
  // only the working out of what it would draw.
  bool shows_something_new(std::uint64_t frame);
  // What the window shows may be gone (shown, restored, resized): the next frame is painted.
  void forget_shown() { shown_ = 0; }

  // Sound follows the scenes, once a frame; silent while the game stands still.
  void follow_sound(Engine& engine, const UiPointer& ui);
  void suspend_sound(bool suspended);
  void show_notice(std::string text) { notice_ = std::move(text); }

  // The framebuffer's pixels, rows from the top.
  [[nodiscard]] static Picture read_pixels(glm::ivec2 drawable);
  [[nodiscard]] FrameReport& report() { return report_; }

  // The pointers, in screen fractions (clamped to the screen: a drag that leaves it stays on its
  // edge), added to `input` as the game takes them; `now` times the sandbox screens' presses.
  void mouse_button(std::vector<PlayerInput>& input, glm::vec2 at, bool down, double now);
  void mouse_moved(std::vector<PlayerInput>& input, glm::vec2 at);
  // A finger of the platform's id goes down, moves or lifts.
  enum class Finger { down, moved, up };
  void finger(std::vector<PlayerInput>& input, long long id, glm::vec2 at, Finger what, double now);
  // Once a frame, before the platform's events: the ad overlay watches the installed service.
  void begin_input() { overlay_.attach(); }
  [[nodiscard]] const AdOverlay& overlay() const { return overlay_; }

 private:
  int finger_slot(long long id, bool down);
  void draw_notice(ImDrawList& dl, const Display& display) const;

  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<UiGl> ui_gl_;
  std::unique_ptr<Audio> audio_;
  AdOverlay overlay_;
  ImFont* font_ = nullptr;
  bool imgui_ = false;
  std::string notice_;
  FrameReport report_;
  glm::ivec2 drawable_{0};
  std::uint64_t shown_ = 0;  // the signature of the frame the window shows; 0: none, or lost
  glm::vec2 mouse_{-1.0f};   // screen fractions, for the hover look of buttons (negative: none yet)
  bool mouse_held_ = false;  // the left button is down on the game (finger 0)
  bool hovering_ = false;    // the mouse was last reported hovering
  int primary_finger_ = -1;
  std::map<long long, int> fingers_;  // the platform's finger ids to ours
};

}  // namespace hl
