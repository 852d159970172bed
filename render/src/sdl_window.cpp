// The window on SDL2 with an OpenGL 3.3 core context; the UI through Dear ImGui with its SDL2
// backend as Debian ships it, its frames drawn by our own `UiGl`.
#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ad_overlay.h"
#include "audio.h"
#include "gl_api.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/log.h"
#include "hl/ui_input.h"
#include "hl/window.h"
#include "scene_renderer.h"
#include "signature.h"
#include "ui_gl.h"
#include "ui_renderer.h"
#include "ui_text.h"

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

long long ui_triangles(const ImDrawData& data) {
  long long n = 0;
  for (int l = 0; l < data.CmdListsCount; ++l) n += data.CmdLists[l]->IdxBuffer.Size / 3;
  return n;
}

// What a frame is made of: the 3D view's signature, the drawable's size and every vertex, index
// and command of the UI's draw lists; never 0.
std::uint64_t signature(const ImDrawData& data, std::uint64_t view, glm::ivec2 drawable) {
  Signature sig;
  sig.add(view);
  sig.add(drawable);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    sig.add(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    sig.add(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : list.CmdBuffer) {
      sig.add(c.ClipRect);
      sig.add(c.TextureId);
      sig.add(c.VtxOffset);
      sig.add(c.IdxOffset);
      sig.add(c.ElemCount);
    }
  }
  return sig.value == 0 ? 1 : sig.value;
}

class SdlWindow final : public GameWindow {
 public:
  ~SdlWindow() override {
    if (fragments_[0]) glDeleteQueries(2, fragments_);
    if (imgui_) {
      ui_gl_.reset();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    scene_.reset();
    audio_.reset();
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
    scene_ = std::make_unique<SceneRenderer>();
    if (!scene_->init(error)) return false;
    scene_->long_shadows = high_quality_;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // Anti-aliased outlines double the UI's triangles and blended pixels for a software renderer;
    // the text keeps its smooth edges from the font atlas.
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    bool fallback = false;
    ImFont* font = add_ui_font(*io.Fonts, &fallback);
    if (fallback) Log::error("no DejaVu font found (fonts-dejavu-core): drawing text with the built-in font");
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ui_gl_ = std::make_unique<UiGl>();
    if (!ui_gl_->init(error)) return false;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ui_ = std::make_unique<UiRenderer>(font);
    font_ = font;

    if (s.audio) {
      audio_ = std::make_unique<Audio>(make_sdl_audio_output());
      std::string why;
      if (!audio_->open(why)) Log::info("no sound: " + why);
    }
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

  void show_notice(std::string text) override { notice_ = std::move(text); }

  void suspend_sound(bool suspended) override {
    if (audio_) audio_->suspend(suspended);
  }

  FrameReport last_frame() const override { return report_; }

  bool poll(std::vector<PlayerInput>& input) override {
    glm::ivec2 pixels = size();
    glm::vec2 screen(pixels);
    if (pixels != reported_size_) {
      reported_size_ = pixels;
      input.push_back(screen_of(pixels));
    }
    overlay_.attach();
    // A finger is on the screen: a drag that leaves the window stays on its edge.
    auto on_screen = [&](glm::vec2 p) { return glm::clamp(p, glm::vec2(0.0f), glm::vec2(1.0f)); };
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
          if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
            glm::vec2 p =
                on_screen(glm::vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y)) / screen);
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // A full-screen ad or the consent form takes presses away from the game.
            if (down && overlay_.active()) {
              if (auto outcome = overlay_.press(p, seconds())) input.push_back(*outcome);
              break;
            }
            mouse_held_ = down;
            input.push_back(input::Touch{0, p, down});
            mouse_ = p * screen;
          }
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          mouse_ = glm::vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
          if (mouse_held_ && primary_finger_ < 0) {
            input.push_back(input::Touch{0, on_screen(mouse_ / screen), true});
            if (hovering_) input.push_back(input::Hover{std::nullopt});
            hovering_ = false;
          } else {
            // Only where it ends up counts: the game reads it once a frame.
            input::Hover h{on_screen(mouse_ / screen)};
            if (!input.empty() && std::holds_alternative<input::Hover>(input.back()))
              input.back() = h;
            else
              input.push_back(h);
            hovering_ = true;
          }
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          glm::vec2 p = on_screen(glm::vec2(e.tfinger.x, e.tfinger.y));
          bool down = e.type != SDL_FINGERUP;
          if (e.type == SDL_FINGERDOWN && overlay_.active()) {
            if (auto outcome = overlay_.press(p, seconds())) input.push_back(*outcome);
            break;
          }
          int slot = finger_slot(e.tfinger.fingerId, down);
          if (slot < 0) break;
          input.push_back(input::Touch{slot, p, down});
          if (slot == 0) primary_finger_ = down ? 0 : -1;
          if (!down) fingers_.erase(e.tfinger.fingerId);
          break;
        }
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
              shown_ = 0;
              break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              // What the window showed may be gone: the next frame is drawn whatever it holds.
              shown_ = 0;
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
    // A frame that would show just what the window shows already is not drawn: a screen that
    // stands still costs only the working out of what it would draw.
    const std::uint64_t frame = prepare(engine, input, ui);
    report_.drawn = frame != shown_ || shown_ == 0;
    if (report_.drawn) {
      paint();
      SDL_GL_SwapWindow(window_);
      shown_ = frame;
    }
    if (audio_) audio_->update(engine, ui.held_button());
  }

  Picture capture(Engine& engine, const DrivingInput& input, const UiPointer& ui) override {
    prepare(engine, input, ui);
    paint();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const auto row = static_cast<std::size_t>(w) * 4;
    std::vector<unsigned char> pixels(row * static_cast<std::size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows run from the bottom.
    Picture picture{w, h, std::vector<unsigned char>(pixels.size())};
    for (int y = 0; y < h; ++y)
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(h - 1 - y)),
                  row, picture.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return picture;
  }

 private:
  // A monotonic clock for the sandbox screens' own timing.
  double seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

  void set_paused(std::vector<PlayerInput>& input, bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    input.push_back(input::Background{paused});
  }

  // Our finger numbers: the first finger down is 0 (the primary pointer), later ones 1 to 9.
  int finger_slot(SDL_FingerID id, bool down) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!down) return -1;
    for (int slot = mouse_held_ ? 1 : 0; slot < 10; ++slot) {
      bool used =
          std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& kv) { return kv.second == slot; });
      if (!used) return fingers_[id] = slot;
    }
    return -1;
  }

  // The screen as the game lays it out. The UI is drawn in the window's units: a density given in
  // the screen's own pixels counts the drawable's pixels per unit out of it.
  input::Screen screen_of(glm::ivec2 pixels) const {
    input::Screen s{pixels, 0.0f, safe_area_};
    if (pixels_per_dp_ > 0.0f) {
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(window_, &w, &h);
      float units = w > 0 && pixels.x > 0 ? static_cast<float>(w) / static_cast<float>(pixels.x) : 1.0f;
      s.pixels_per_dp = pixels_per_dp_ / std::max(units, 0.25f);
    }
    return s;
  }

  // The notice over everything, in a dark strip at the bottom of the safe area between the
  // driving controls' corners, its text wrapped to the strip.
  void draw_notice(ImDrawList& dl, const Display& display) const {
    if (notice_.empty()) return;
    const float dp = display.pixels_per_dp;
    const Box safe = display.safe();
    const float width = std::max(std::min(safe.size().x - 2.0f * 190.0f, 420.0f), 200.0f) * dp;
    const float size = 11.0f * dp, pad = 6.0f * dp;
    const ImVec2 text = font_->CalcTextSizeA(size, FLT_MAX, width - 2.0f * pad, notice_.c_str());
    const float centre = (safe.lo.x + safe.hi.x) * 0.5f * dp;
    const ImVec2 lo(centre - width * 0.5f, safe.hi.y * dp - pad * 2.0f - text.y - 4.0f * dp);
    const ImVec2 hi(centre + width * 0.5f, safe.hi.y * dp - 4.0f * dp);
    dl.AddRectFilled(lo, hi, IM_COL32(120, 20, 20, 230), 6.0f * dp);
    dl.AddText(font_, size, ImVec2(lo.x + pad, lo.y + pad), IM_COL32(255, 255, 255, 255), notice_.c_str(),
               nullptr, width - 2.0f * pad);
  }

  // Works out the frame: the 3D view's parts and the UI's triangles, and a signature of all that
  // the picture is made of (the window's size included), never 0.
  std::uint64_t prepare(Engine& engine, const DrivingInput& input, const UiPointer& ui) {
    SDL_GL_GetDrawableSize(window_, &drawable_.x, &drawable_.y);
    SceneRenderer::Stats s = scene_->prepare(engine, drawable_);
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const Display display = screen_of(size()).display();
    ImGui::GetIO().FontGlobalScale = 1.0f;
    int widgets = ui_->draw(engine, input, ui, display, mouse_);
    overlay_.draw(*ImGui::GetForegroundDrawList(), *font_, display, seconds());
    draw_notice(*ImGui::GetForegroundDrawList(), display);
    ImGui::Render();
    const ImDrawData& data = *ImGui::GetDrawData();
    report_ = {s.shapes,          widgets, s.camera, s.hidden, s.triangles + ui_triangles(data),
               report_.fragments, true};
    return signature(data, scene_->signature(), drawable_);
  }

  void paint() {
    if (fragments_[0]) glBeginQuery(GL_SAMPLES_PASSED, fragments_[query_]);
    scene_->render();
    ui_gl_->draw(*ImGui::GetDrawData(), drawable_.x, drawable_.y);
    if (!fragments_[0]) return;
    glEndQuery(GL_SAMPLES_PASSED);
    // The frame before's count: waiting for this one's would stop the pipeline.
    query_ ^= 1;
    if (queried_) {
      GLuint64 n = 0;
      glGetQueryObjectui64v(fragments_[query_], GL_QUERY_RESULT, &n);
      report_.fragments = static_cast<long long>(n);
    }
    queried_ = true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SDL_Sensor* sensor_ = nullptr;
  bool imgui_ = false;
  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<UiGl> ui_gl_;
  std::unique_ptr<Audio> audio_;
  AdOverlay overlay_;
  ImFont* font_ = nullptr;
  float pixels_per_dp_ = 0.0f;
  Insets safe_area_;
  bool mouse_held_ = false;  // the left button is down on the game (finger 0)
  bool hovering_ = false;    // the mouse was last reported hovering
  int primary_finger_ = -1;
  std::unordered_map<SDL_FingerID, int> fingers_;
  glm::vec2 mouse_{-1.0f};
  glm::ivec2 reported_size_{0};
  bool paused_ = false;
  bool minimised_ = false;
  std::string notice_;
  FrameReport report_;
  Uint64 start_ = 0;
  glm::ivec2 drawable_{0};
  bool high_quality_ = false;
  std::uint64_t shown_ = 0;       // the signature of the frame the window shows; 0: none, or lost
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
