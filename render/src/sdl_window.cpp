// The window on SDL2 with an OpenGL 3.3 core context: SDL's events turned into the player's
// input, and the frame drawn by what every platform's window draws (window_view.h).
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gl_api.h"
#include "hl/log.h"
#include "hl/window.h"
#include "window_view.h"

namespace hl {
namespace {

// A 64x64 icon drawn in code: a truck with an orange cab and a red container.
std::vector<std::uint32_t> icon_pixels() {
  std::vector<std::uint32_t> px(64 * 64, 0);
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t abgr) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) px[static_cast<std::size_t>(y * 64 + x)] = abgr;
  };
  auto disc = [&](int cx, int cy, int r, std::uint32_t abgr) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          px[static_cast<std::size_t>(y * 64 + x)] = abgr;
  };
  fill(4, 14, 42, 44, 0xFF2A2ACCu);   // container
  fill(42, 22, 60, 44, 0xFF1A8CF2u);  // cab
  fill(46, 26, 56, 33, 0xFFF2DCB4u);  // windscreen
  disc(14, 46, 7, 0xFF262626u);
  disc(50, 46, 7, 0xFF262626u);
  disc(14, 46, 3, 0xFFB4B4B4u);
  disc(50, 46, 3, 0xFFB4B4B4u);
  return px;
}

std::optional<DriveKey> key_of(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_W:
      return DriveKey::accelerate;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_S:
      return DriveKey::brake;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_A:
      return DriveKey::left;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_D:
      return DriveKey::right;
    case SDL_SCANCODE_SPACE:
      return DriveKey::handbrake;
    default:
      return std::nullopt;
  }
}

class SdlWindow final : public GameWindow {
 public:
  ~SdlWindow() override {
    if (fragments_[0]) glDeleteQueries(2, fragments_);
    view_.reset();
    if (sensor_) SDL_SensorClose(sensor_);
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    // Everything but the audio, which stays for the process's end: quitting it waits for SDL's
    // device hot-plug thread to notice (ALSA's looks every 100 ms), and the device, the only
    // thing of it that plays, is closed above.
    SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~SDL_INIT_AUDIO);
  }

  bool start(const WindowSettings& s, std::string& error) {
    // Mesa's software renderer starts a thread per core; at this size the hand-overs cost more
    // CPU than the threads save. It rasterises in this thread instead: with a thread of its own,
    // the frame's pixels and the renderer's work lists cross between cores whenever the two
    // threads run on different ones, which costs more CPU and as much wall time. A setting of
    // the player's own is kept; hardware drivers ignore it.
    setenv("LP_NUM_THREADS", "0", 0);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers are handled as fingers
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, s.signals_close ? "0" : "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      error = std::string("no display to open a window on (") + SDL_GetError() + ")";
      return false;
    }
    // SDL falls back on drivers that show nothing; a player gets one only by asking for it.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !std::getenv("SDL_VIDEODRIVER")) {
      error = "no display to open a window on (only SDL's " + driver + " video driver)";
      return false;
    }
    Log::info("Video driver: " + driver);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    const bool multisample = s.quality == Quality::high;
    if (!create(s, multisample, error) && !(multisample && create(s, false, error))) return false;
    // Left to itself, the picture smooths its edges on graphics hardware, where multisampling
    // costs little, and not on a software renderer, where it would cost every pixel four times.
    if (s.quality == Quality::automatic && !software_renderer()) {
      std::string ignored;
      SDL_GL_DeleteContext(gl_);
      SDL_DestroyWindow(window_);
      gl_ = nullptr;
      window_ = nullptr;
      if (!create(s, true, ignored) && !create(s, false, error)) return false;
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    high_quality_ = s.quality == Quality::high || (s.quality == Quality::automatic && samples > 1);
    Log::info("Picture: " + std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
              (samples > 1 ? std::to_string(samples) + "x multisampling" : "no multisampling") +
              (high_quality_ ? ", buildings' shadows" : ", shadows at buildings' feet"));
    SDL_GL_MakeCurrent(window_, gl_);
    SDL_GL_SetSwapInterval(s.vsync ? 1 : 0);
    view_ = std::make_unique<WindowView>();
    if (!view_->init(s.audio ? make_sdl_audio_output() : nullptr, high_quality_, error)) return false;
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
      for (int i = 0; i < SDL_NumSensors() && !sensor_; ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) sensor_ = SDL_SensorOpen(i);
    }
    if (s.count_fragments) glGenQueries(2, fragments_);
    pixels_per_dp_ = s.pixels_per_dp;
    safe_area_ = s.safe_area;
    start_ = SDL_GetPerformanceCounter();
    return true;
  }
  // The window and its OpenGL context, with 4x multisampling or none.
  bool create(const WindowSettings& s, bool multisample, std::string& error) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width,
                               s.height, flags);
    if (!window_) {
      error = std::string("the window could not be opened (") + SDL_GetError() + ")";
      return false;
    }
    auto icon = icon_pixels();
    if (SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      error = std::string("OpenGL 3.3 is not available (") + SDL_GetError() + ")";
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      return false;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    return true;
  }

  static bool software_renderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string r = name ? name : "";
    for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "Software"})
      if (r.find(software) != std::string::npos) return true;
    return false;
  }

  glm::ivec2 size() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {std::max(w, 1), std::max(h, 1)};
  }

  bool in_background() const override { return paused_ || minimised_; }

  void show_notice(std::string text) override { view_->show_notice(std::move(text)); }

  void suspend_sound(bool suspended) override { view_->suspend_sound(suspended); }

  FrameReport last_frame() const override { return view_->report(); }

  bool poll(std::vector<PlayerInput>& input) override {
    glm::ivec2 pixels = size();
    glm::vec2 screen(pixels);
    if (pixels != reported_size_) {
      reported_size_ = pixels;
      input.push_back(screen_of(pixels));
    }
    view_->begin_input();
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          open = false;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          bool down = e.type == SDL_KEYDOWN;
          if (down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11) {
            bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          }
          if (e.key.repeat) break;  // a held key is down once
          if (auto k = key_of(e.key.keysym.scancode)) input.push_back(input::Key{*k, down});
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
            view_->mouse_button(
                input, glm::vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y)) / screen,
                e.type == SDL_MOUSEBUTTONDOWN, seconds());
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          view_->mouse_moved(
              input, glm::vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)) / screen);
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
          view_->finger(input, static_cast<long long>(e.tfinger.fingerId),
                        glm::vec2(e.tfinger.x, e.tfinger.y),
                        e.type == SDL_FINGERDOWN     ? WindowView::Finger::down
                        : e.type == SDL_FINGERMOTION ? WindowView::Finger::moved
                                                     : WindowView::Finger::up,
                        seconds());
          break;
        case SDL_SENSORUPDATE:
          if (sensor_ && e.sensor.which == SDL_SensorGetInstanceID(sensor_))
            input.push_back(input::Tilt{std::clamp(e.sensor.data[0] / 9.81f, -1.0f, 1.0f)});
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
              set_paused(input, true);
              break;
            case SDL_WINDOWEVENT_MINIMIZED:
              minimised_ = true;
              set_paused(input, true);
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
              minimised_ = false;
              view_->forget_shown();
              break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              // What the window showed may be gone: the next frame is drawn whatever it holds.
              view_->forget_shown();
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              minimised_ = false;
              set_paused(input, false);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    return open;
  }

  void draw(Engine& engine, const DrivingInput& input, const UiPointer& ui) override {
    if (view_->shows_something_new(prepare(engine, input, ui))) {
      paint();
      SDL_GL_SwapWindow(window_);
    }
    view_->follow_sound(engine, ui);
  }

  Picture capture(Engine& engine, const DrivingInput& input, const UiPointer& ui) override {
    prepare(engine, input, ui);
    paint();
    glReadBuffer(GL_BACK);
    return WindowView::read_pixels(drawable());
  }

 private:
  // A monotonic clock for the sandbox screens' own timing.
  double seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

  glm::ivec2 drawable() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
  }

  void set_paused(std::vector<PlayerInput>& input, bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    input.push_back(input::Background{paused});
  }

  // The screen as the game lays it out. The UI is drawn in the window's units: a density given in
  // the screen's own pixels counts the drawable's pixels per unit out of it.
  input::Screen screen_of(glm::ivec2 pixels) const {
    input::Screen s{pixels, 0.0f, safe_area_};
    if (pixels_per_dp_ > 0.0f) {
      const int w = drawable().x;
      float units = w > 0 && pixels.x > 0 ? static_cast<float>(w) / static_cast<float>(pixels.x) : 1.0f;
      s.pixels_per_dp = pixels_per_dp_ / std::max(units, 0.25f);
    }
    return s;
  }

  std::uint64_t prepare(Engine& engine, const DrivingInput& input, const UiPointer& ui) {
    return view_->prepare(engine, input, ui, drawable(), screen_of(size()).display(), seconds());
  }

  void paint() {
    if (fragments_[0]) glBeginQuery(GL_SAMPLES_PASSED, fragments_[query_]);
    view_->paint();
    if (!fragments_[0]) return;
    glEndQuery(GL_SAMPLES_PASSED);
    // The frame before's count: waiting for this one's would stop the pipeline.
    query_ ^= 1;
    if (queried_) {
      GLuint64 n = 0;
      glGetQueryObjectui64v(fragments_[query_], GL_QUERY_RESULT, &n);
      view_->report().fragments = static_cast<long long>(n);
    }
    queried_ = true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SDL_Sensor* sensor_ = nullptr;
  std::unique_ptr<WindowView> view_;
  float pixels_per_dp_ = 0.0f;
  Insets safe_area_;
  glm::ivec2 reported_size_{0};
  bool paused_ = false;
  bool minimised_ = false;
  Uint64 start_ = 0;
  bool high_quality_ = false;
  GLuint fragments_[2] = {0, 0};  // queries of the fragments drawn, in turn, when counted
  int query_ = 0;
  bool queried_ = false;
};

}  // namespace

Result<std::unique_ptr<GameWindow>> GameWindow::open(const WindowSettings& settings) {
  auto w = std::make_unique<SdlWindow>();
  if (std::string error; !w->start(settings, error)) return failure(error);
  return w;
}

}  // namespace hl
