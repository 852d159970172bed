// The window in a browser: the page's canvas (#canvas) with a WebGL2 context, its drawing buffer
// at the device pixel ratio, and the page's html5 events turned into the player's input: touches
// (several fingers at once), the mouse, keys, the device's tilt, and the page hidden or shown as
// the app going to the background and coming back. The frame is drawn by what every platform's
// window draws (window_view.h) and shown when the display's frame returns.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "browser_loop.h"
#include "gl_api.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/ui_layout.h"
#include "hl/window.h"
#include "window_view.h"

namespace hl {
namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
// The safe area's insets in CSS pixels (a phone's notch and home indicator), as the page's CSS
// environment gives them, into `out` (left, top, right, bottom).
EM_JS(void, hl_safe_area, (float* out), {
  let probe = document.getElementById("hl-safe-area");
  if (!probe) {
    probe = document.createElement("div");
    probe.id = "hl-safe-area";
    probe.style.cssText = "position:fixed;visibility:hidden;pointer-events:none;" +
        "padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)";
    document.body.appendChild(probe);
  }
  const s = getComputedStyle(probe);
  const px = (v) => parseFloat(v) || 0;
  HEAPF32[(out >> 2) + 0] = px(s.paddingLeft);
  HEAPF32[(out >> 2) + 1] = px(s.paddingTop);
  HEAPF32[(out >> 2) + 2] = px(s.paddingRight);
  HEAPF32[(out >> 2) + 3] = px(s.paddingBottom);
});

// Whether the main pointer is a finger (a phone or tablet) rather than a mouse.
EM_JS(int, hl_coarse_pointer, (), {
  return window.matchMedia && window.matchMedia("(pointer: coarse)").matches ? 1 : 0;
});

// What the page may ask of the game on screen, for tests that play it as a player does:
// Module.hlWidgetBox(path), where the widget at that path is laid out, [left, top, width, height]
// in CSS pixels, or null while it is not shown; Module.hlControl(kind), the same for the on-screen
// driving control of that kind ("wheel", "accelerate", "brake"...); Module.hlWayOn(), the same for
// what a player taps to go on from the consent form or a full-screen ad; Module.hlVehicle(), the
// player's vehicle's world position and heading in degrees, [x, y, z, heading], or null while
// none is driven.
EM_JS(void, hl_install_probes, (char* path, int capacity, float* out), {
  const read = (n) => Array.from(HEAPF32.subarray(out >> 2, (out >> 2) + n));
  Module.hlWidgetBox = (name) => {
    if (name.length >= capacity) return null;
    for (let i = 0; i < name.length; ++i) HEAPU8[path + i] = name.charCodeAt(i) & 0x7f;
    HEAPU8[path + name.length] = 0;
    return _hl_probe_widget() ? read(4) : null;
  };
  const kinds = ["wheel", "left", "right", "accelerate", "brake", "view"];
  Module.hlControl = (kind) => (kinds.includes(kind) && _hl_probe_control(kinds.indexOf(kind)) ? read(4) : null);
  Module.hlWayOn = () => (_hl_probe_way_on() ? read(4) : null);
  Module.hlVehicle = () => (_hl_probe_vehicle() ? read(4) : null);
});
// clang-format on

std::optional<DriveKey> key_of(const char* code) {
  struct Named {
    const char* code;
    DriveKey key;
  };
  static constexpr Named keys[] = {
      {"ArrowUp", DriveKey::accelerate}, {"KeyW", DriveKey::accelerate}, {"ArrowDown", DriveKey::brake},
      {"KeyS", DriveKey::brake},         {"ArrowLeft", DriveKey::left},  {"KeyA", DriveKey::left},
      {"ArrowRight", DriveKey::right},   {"KeyD", DriveKey::right},      {"Space", DriveKey::handbrake},
  };
  for (const Named& k : keys)
    if (std::strcmp(code, k.code) == 0) return k.key;
  return std::nullopt;
}

double seconds() { return emscripten_get_now() / 1000.0; }

// The probes' exchange with the page, and what they read: the engine and screen last drawn.
struct Probe {
  char path[256] = {};
  float out[4] = {};
  Engine* engine = nullptr;
  const DrivingInput* input = nullptr;
  const WindowView* view = nullptr;
  Display display;
};
Probe probe;

// A box in dp on the probe's display, in CSS pixels (the UI's pixels are the canvas's CSS pixels).
void put_box(const Box& box) {
  const float scale = probe.display.pixels_per_dp;
  const float got[4] = {box.lo.x * scale, box.lo.y * scale, box.size().x * scale, box.size().y * scale};
  std::copy(std::begin(got), std::end(got), probe.out);
}

class BrowserWindow final : public GameWindow {
 public:
  ~BrowserWindow() override {
    emscripten_html5_remove_all_event_listeners();
    probe.engine = nullptr;
    probe.input = nullptr;
    probe.view = nullptr;
    view_.reset();
    if (gl_) emscripten_webgl_destroy_context(gl_);
  }

  bool start(const WindowSettings& s, std::string& error) {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = EM_FALSE;
    a.depth = EM_TRUE;
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;
    a.preserveDrawingBuffer = EM_FALSE;
    a.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    gl_ = emscripten_webgl_create_context(kCanvas, &a);
    if (gl_ <= 0) {
      error = "this browser has no WebGL2";
      return false;
    }
    emscripten_webgl_make_context_current(gl_);
    view_ = std::make_unique<WindowView>();
    // A software renderer (SwiftShader) pays for every shadowed pixel: the shadows stay at the
    // buildings' feet unless the settings ask for the high quality.
    if (!view_->init(s.audio ? make_browser_audio_output() : nullptr, s.quality == Quality::high, error))
      return false;
    listen();
    resize();
    hl_install_probes(probe.path, sizeof(probe.path), probe.out);
    return true;
  }

  glm::ivec2 size() const override { return css_; }
  bool in_background() const override { return hidden_; }
  void show_notice(std::string text) override { view_->show_notice(std::move(text)); }
  void suspend_sound(bool suspended) override { view_->suspend_sound(suspended); }
  FrameReport last_frame() const override { return view_->report(); }

  bool poll(std::vector<PlayerInput>& input) override {
    if (resize()) {
      input.push_back(screen());
      view_->forget_shown();
    } else if (!screen_reported_) {
      input.push_back(screen());
    }
    screen_reported_ = true;
    view_->begin_input();
    for (const Event& e : events_) {
      const glm::vec2 p = e.at / glm::vec2(css_);
      switch (e.kind) {
        case Event::mouse_down:
        case Event::mouse_up:
          view_->mouse_button(input, p, e.kind == Event::mouse_down, e.time);
          break;
        case Event::mouse_move:
          view_->mouse_moved(input, p);
          break;
        case Event::finger_down:
          view_->finger(input, e.id, p, WindowView::Finger::down, e.time);
          break;
        case Event::finger_move:
          view_->finger(input, e.id, p, WindowView::Finger::moved, e.time);
          break;
        case Event::finger_up:
          view_->finger(input, e.id, p, WindowView::Finger::up, e.time);
          break;
        case Event::other:
          input.push_back(e.input);
          break;
      }
    }
    events_.clear();
    return true;  // a page is never closed from inside: it simply goes
  }

  // The browser shows what was painted when the display's frame returns; a frame left unpainted
  // leaves the picture shown as it was.
  void draw(Engine& engine, const DrivingInput& input, const UiPointer& ui) override {
    if (view_->shows_something_new(prepare(engine, input, ui))) view_->paint();
    view_->follow_sound(engine, ui);
  }

  Picture capture(Engine& engine, const DrivingInput& input, const UiPointer& ui) override {
    prepare(engine, input, ui);
    view_->paint();
    return WindowView::read_pixels(drawable_);
  }

 private:
  // What the page's events said, in order, until the next poll.
  struct Event {
    enum Kind { mouse_down, mouse_up, mouse_move, finger_down, finger_move, finger_up, other } kind = other;
    glm::vec2 at{0.0f};  // CSS pixels in the canvas
    long long id = 0;    // the finger's
    double time = 0.0;
    PlayerInput input;  // for `other`
  };

  input::Screen screen() const {
    float inset[4] = {0, 0, 0, 0};
    hl_safe_area(inset);
    // On a phone a CSS pixel is a dp; elsewhere the page previews a phone, as the desktop's window.
    return input::Screen{css_, hl_coarse_pointer() ? 1.0f : 0.0f,
                         Insets{inset[0], inset[1], inset[2], inset[3]}};
  }

  // Follows the canvas's CSS size and the device pixel ratio; true when they changed.
  bool resize() {
    double w = 0.0, h = 0.0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
    const glm::ivec2 css{std::max(1, static_cast<int>(std::lround(w))),
                         std::max(1, static_cast<int>(std::lround(h)))};
    const glm::ivec2 drawable{std::max(1, static_cast<int>(std::lround(w * ratio))),
                              std::max(1, static_cast<int>(std::lround(h * ratio)))};
    if (css == css_ && drawable == drawable_) return false;
    css_ = css;
    drawable_ = drawable;
    emscripten_set_canvas_element_size(kCanvas, drawable.x, drawable.y);
    return true;
  }

  std::uint64_t prepare(Engine& engine, const DrivingInput& input, const UiPointer& ui) {
    probe.engine = &engine;
    probe.input = &input;
    probe.view = view_.get();
    probe.display = screen().display();
    return view_->prepare(engine, input, ui, drawable_, probe.display, seconds());
  }

  void push(Event e) {
    e.time = seconds();
    events_.push_back(e);
  }
  void push(PlayerInput in) {
    Event e;
    e.input = in;
    push(e);
  }

  void set_hidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    push(PlayerInput{input::Background{hidden}});
    if (hidden) {
      // No display frames reach a hidden page: this one tells the game now.
      play_frame_now();
    } else {
      view_->forget_shown();
    }
  }

  void listen() {
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &BrowserWindow::on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE,
                                    &BrowserWindow::on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE,
                                      &BrowserWindow::on_mouse);
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &BrowserWindow::on_touch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &BrowserWindow::on_touch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &BrowserWindow::on_touch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &BrowserWindow::on_touch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &BrowserWindow::on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &BrowserWindow::on_key);
    emscripten_set_devicemotion_callback(this, EM_TRUE, &BrowserWindow::on_motion);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &BrowserWindow::on_visibility);
    EmscriptenVisibilityChangeEvent v{};
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = v.hidden;
  }

  // The canvas fills the page from its top left corner: the page's coordinates are the canvas's.
  static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* w = static_cast<BrowserWindow*>(self);
    Event ev;
    ev.at = glm::vec2(static_cast<float>(e->clientX), static_cast<float>(e->clientY));
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      ev.kind = Event::mouse_move;
    } else {
      if (e->button != 0) return EM_FALSE;
      if (type == EMSCRIPTEN_EVENT_MOUSEUP && !w->mouse_down_) return EM_FALSE;  // pressed elsewhere
      ev.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Event::mouse_down : Event::mouse_up;
      w->mouse_down_ = ev.kind == Event::mouse_down;
    }
    w->push(ev);
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  }

  // Only the touches that changed are news; the browser's mouse events made up from touches are
  // refused by taking the touch (the callback's true).
  static EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* w = static_cast<BrowserWindow*>(self);
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      Event ev;
      ev.id = t.identifier;
      ev.at = glm::vec2(static_cast<float>(t.clientX), static_cast<float>(t.clientY));
      ev.kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Event::finger_down
                : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Event::finger_move
                                                     : Event::finger_up;
      w->push(ev);
    }
    return EM_TRUE;
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto k = key_of(e->code);
    if (!k) return EM_FALSE;  // the browser's own keys stay the browser's
    if (!e->repeat)
      static_cast<BrowserWindow*>(self)->push(PlayerInput{input::Key{*k, type == EMSCRIPTEN_EVENT_KEYDOWN}});
    return EM_TRUE;
  }

  // The tilt is the pull of gravity along the screen's width, whichever way the phone is turned.
  static EM_BOOL on_motion(int, const EmscriptenDeviceMotionEvent* e, void* self) {
    if (!(e->supportedFields & EMSCRIPTEN_DEVICE_MOTION_EVENT_SUPPORTS_ACCELERATION_INCLUDING_GRAVITY))
      return EM_FALSE;
    EmscriptenOrientationChangeEvent o{};
    int angle = 0;
    if (emscripten_get_orientation_status(&o) == EMSCRIPTEN_RESULT_SUCCESS)
      angle = ((o.orientationAngle % 360) + 360) % 360;
    const double x = e->accelerationIncludingGravityX, y = e->accelerationIncludingGravityY;
    const double across = angle == 90 ? y : angle == 180 ? -x : angle == 270 ? -y : x;
    const float g = std::clamp(static_cast<float>(across / 9.81), -1.0f, 1.0f);
    static_cast<BrowserWindow*>(self)->push(PlayerInput{input::Tilt{g}});
    return EM_FALSE;
  }

  static EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    static_cast<BrowserWindow*>(self)->set_hidden(e->hidden);
    return EM_FALSE;
  }

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
  std::unique_ptr<WindowView> view_;
  std::vector<Event> events_;
  glm::ivec2 css_{0};
  glm::ivec2 drawable_{0};
  bool screen_reported_ = false;
  bool hidden_ = false;
  bool mouse_down_ = false;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int hl_probe_widget() {
  if (!probe.engine) return 0;
  GameObject* o = probe.engine->find(probe.path);
  if (!o || !o->active_in_hierarchy()) return 0;
  for (const auto& c : o->components()) {
    auto* w = dynamic_cast<Widget*>(c.get());
    if (!w || !w->enabled()) continue;
    put_box(layout_box(*w, probe.display));
    return 1;
  }
  return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int hl_probe_control(int kind) {
  if (!probe.input || !probe.input->controls_shown()) return 0;
  for (const OnScreenControl& c : probe.input->controls())
    if (static_cast<int>(c.kind) == kind) {
      put_box(c.box(probe.display));
      return 1;
    }
  return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int hl_probe_way_on() {
  auto box = probe.view ? probe.view->overlay().way_on() : std::nullopt;
  if (!box) return 0;
  const glm::vec2 dp = probe.display.size_dp();
  put_box({box->lo * dp, box->hi * dp});
  return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE int hl_probe_vehicle() {
  DrivingController* v = probe.engine ? active_vehicle(*probe.engine) : nullptr;
  if (!v) return 0;
  const glm::vec3 at = v->object().position();
  const glm::vec3 ahead = v->object().forward();
  probe.out[0] = at.x;
  probe.out[1] = at.y;
  probe.out[2] = at.z;
  probe.out[3] = glm::degrees(std::atan2(ahead.x, ahead.z));
  return 1;
}

Result<std::unique_ptr<GameWindow>> GameWindow::open(const WindowSettings& settings) {
  auto w = std::make_unique<BrowserWindow>();
  if (std::string error; !w->start(settings, error)) return failure(error);
  return w;
}

}  // namespace hl
