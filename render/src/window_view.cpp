/*
 * Turns a frame's state into a picture and platform pointers into game input. After init succeeds,
 * prepare builds the scene and one ImGui frame and returns a signature of both.
 * shows_something_new compares that signature with the last one taken as shown, and paint then
 * draws what prepare left behind, so a frame must be prepared before it is painted. The pointer
 * methods append to the caller's input list; the mouse and the fingers share slot 0, and a press
 * on an active overlay goes to the overlay instead.
 */
#include "window_view.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "audio.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/log.h"
#include "hl/ui_input.h"
#include "scene_renderer.h"
#include "signature.h"
#include "ui_gl.h"
#include "ui_renderer.h"
#include "ui_text.h"

namespace hl {
namespace {

glm::vec2 on_screen(glm::vec2 p) { return glm::clamp(p, glm::vec2(0.0f), glm::vec2(1.0f)); }

// ImGui draws indexed triangles, three indices each: a quad's 6 indices count as 2.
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
    // Commands are added field by field, so a changed clip rectangle or texture gives a new
    // signature even when the vertices stay the same.
    for (const ImDrawCmd& c : list.CmdBuffer) {
      sig.add(c.ClipRect);
      sig.add(c.TextureId);
      sig.add(c.VtxOffset);
      sig.add(c.IdxOffset);
      sig.add(c.ElemCount);
    }
  }
  // 0 is reserved: shown_ uses it for "nothing shown".
  return sig.value == 0 ? 1 : sig.value;
}

}  // namespace

WindowView::WindowView() = default;

// The UI's GL side goes while the ImGui context still exists, and imgui_ tells whether init got
// far enough to create one. The context's atlas owns font_, so the pointer is dead after this.
WindowView::~WindowView() {
  ui_gl_.reset();
  if (imgui_) ImGui::DestroyContext();
  scene_.reset();
  audio_.reset();
}

// A failure of the scene or of the UI's GL side ends init with false and `error` for the caller.
// Sound is optional: if it can't open, that is only logged and init still succeeds.
bool WindowView::init(std::unique_ptr<AudioOutput> audio, bool long_shadows, std::string& error) {
  scene_ = std::make_unique<SceneRenderer>();
  if (!scene_->init(error)) return false;
  scene_->long_shadows = long_shadows;

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // Anti-aliased outlines double the UI's triangles and blended pixels for a software renderer;
  // the text keeps its smooth edges from the font atlas.
  ImGui::GetStyle().AntiAliasedLines = false;
  ImGui::GetStyle().AntiAliasedFill = false;
  bool fallback = false;
  font_ = add_ui_font(*io.Fonts, &fallback);
  if (fallback) Log::error("no DejaVu font found (fonts-dejavu-core): drawing text with the built-in font");
  ui_gl_ = std::make_unique<UiGl>();
  if (!ui_gl_->init(error)) return false;
  // Lets ImGui put more than 64K vertices in one list with 16-bit indices, by giving commands a
  // vertex offset; whatever draws the lists has to apply it.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ui_ = std::make_unique<UiRenderer>(font_);

  if (audio) {
    audio_ = std::make_unique<Audio>(std::move(audio));
    std::string why;
    if (!audio_->open(why)) Log::info("no sound: " + why);
  }
  return true;
}

std::uint64_t WindowView::prepare(Engine& engine, const DrivingInput& input, const UiPointer& ui,
                                  glm::ivec2 drawable, const Display& display, double now) {
  drawable_ = drawable;
  SceneRenderer::Stats s = scene_->prepare(engine, drawable);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(display.pixels.x, display.pixels.y);
  // Layout is in display pixels and the scale carries it to the drawable: 800 laid out on 1600
  // gives 2.
  io.DisplayFramebufferScale = ImVec2(static_cast<float>(drawable.x) / display.pixels.x,
                                      static_cast<float>(drawable.y) / display.pixels.y);
  io.DeltaTime = 1.0f / 60.0f;  // the UI animates nothing of its own
  io.FontGlobalScale = 1.0f;
  ImGui::NewFrame();
  // Before the mouse has been seen, mouse_ is -1, which lands at negative pixels and so outside
  // the screen.
  int widgets = ui_->draw(engine, input, ui, display, mouse_ * display.pixels);
  // The foreground list lies over the background list that the widgets use; the notice is added
  // last to cover the overlay too.
  overlay_.draw(*ImGui::GetForegroundDrawList(), *font_, display, now);
  draw_notice(*ImGui::GetForegroundDrawList(), display);
  ImGui::Render();
  const ImDrawData& data = *ImGui::GetDrawData();
  // The old fragments figure is carried over, since nothing here counts fragments anew.
  report_ = {s.shapes,          widgets, s.camera, s.hidden, s.triangles + ui_triangles(data),
             report_.fragments, true};
  return signature(data, scene_->signature(), drawable);
}

// Reads the draw data of the last ImGui::Render, which stays valid only until the next NewFrame.
void WindowView::paint() {
  scene_->render();
  ui_gl_->draw(*ImGui::GetDrawData(), drawable_.x, drawable_.y);
}

// A true result already records the frame as shown, so asking again with the same signature gives
// false; the caller must paint after the first true.
bool WindowView::shows_something_new(std::uint64_t frame) {
  report_.drawn = frame != shown_ || shown_ == 0;
  if (report_.drawn) shown_ = frame;
  return report_.drawn;
}

void WindowView::follow_sound(Engine& engine, const UiPointer& ui) {
  if (audio_) audio_->update(engine, ui.held_button());
}

void WindowView::suspend_sound(bool suspended) {
  if (audio_) audio_->suspend(suspended);
}

// The notice over everything, in a dark strip at the bottom of the safe area between the driving
// controls' corners, its text wrapped to the strip.
void WindowView::draw_notice(ImDrawList& dl, const Display& display) const {
  if (notice_.empty()) return;
  const float dp = display.pixels_per_dp;
  const Box safe = display.safe();
  // Leaves 190 dp free on each side, within 200 to 420 dp: a safe width of 640 gives 260, 500
  // gives 200 and 1000 gives 420.
  const float width = std::max(std::min(safe.size().x - 2.0f * 190.0f, 420.0f), 200.0f) * dp;
  const float size = 11.0f * dp, pad = 6.0f * dp;
  // Measured with the same size and wrap width as the AddText below, so the strip's height matches
  // the lines drawn; it grows upwards from 4 dp above the safe area's bottom.
  const ImVec2 text = font_->CalcTextSizeA(size, FLT_MAX, width - 2.0f * pad, notice_.c_str());
  const float centre = (safe.lo.x + safe.hi.x) * 0.5f * dp;
  const ImVec2 lo(centre - width * 0.5f, safe.hi.y * dp - pad * 2.0f - text.y - 4.0f * dp);
  const ImVec2 hi(centre + width * 0.5f, safe.hi.y * dp - 4.0f * dp);
  dl.AddRectFilled(lo, hi, IM_COL32(120, 20, 20, 230), 6.0f * dp);
  dl.AddText(font_, size, ImVec2(lo.x + pad, lo.y + pad), IM_COL32(255, 255, 255, 255), notice_.c_str(),
             nullptr, width - 2.0f * pad);
}

Picture WindowView::read_pixels(glm::ivec2 drawable) {
  const int w = drawable.x, h = drawable.y;
  const auto row = static_cast<std::size_t>(w) * 4;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run from the bottom.
  Picture picture{w, h, std::vector<unsigned char>(pixels.size())};
  // With h = 3, row 0 of the picture comes from row 2 of the buffer.
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(h - 1 - y)), row,
                picture.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  // Blending may leave any alpha in the framebuffer; the picture is made opaque.
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  return picture;
}

void WindowView::mouse_button(std::vector<PlayerInput>& input, glm::vec2 at, bool down, double now) {
  const glm::vec2 p = on_screen(at);
  // A full-screen ad or the consent form takes presses away from the game.
  if (down && overlay_.active()) {
    if (auto outcome = overlay_.press(p, now)) input.push_back(*outcome);
    return;
  }
  mouse_held_ = down;
  input.push_back(input::Touch{0, p, down});
  mouse_ = p;
}

void WindowView::mouse_moved(std::vector<PlayerInput>& input, glm::vec2 at) {
  mouse_ = on_screen(at);
  // A held mouse drags as finger 0 unless a real finger has that slot; then its moves go out as
  // hovers, so the two don't both move finger 0. The empty hover is sent once, when the drag
  // starts.
  if (mouse_held_ && primary_finger_ < 0) {
    input.push_back(input::Touch{0, mouse_, true});
    if (hovering_) input.push_back(input::Hover{std::nullopt});
    hovering_ = false;
    return;
  }
  // Only where it ends up counts: the game reads it once a frame.
  input::Hover h{mouse_};
  // Only a hover at the very end of the list is replaced, which keeps the order of hovers and
  // touches.
  if (!input.empty() && std::holds_alternative<input::Hover>(input.back()))
    input.back() = h;
  else
    input.push_back(h);
  hovering_ = true;
}

void WindowView::finger(std::vector<PlayerInput>& input, long long id, glm::vec2 at, Finger what,
                        double now) {
  const glm::vec2 p = on_screen(at);
  const bool down = what != Finger::up;
  if (what == Finger::down && overlay_.active()) {
    if (auto outcome = overlay_.press(p, now)) input.push_back(*outcome);
    return;
  }
  // An id that already has a slot keeps it until it lifts. No slot means the event is dropped.
  const int slot = finger_slot(id, down);
  if (slot < 0) return;
  input.push_back(input::Touch{slot, p, down});
  if (slot == 0) primary_finger_ = down ? 0 : -1;
  // Erased only after the lift is reported, which frees the number for another finger.
  if (!down) fingers_.erase(id);
}

// Our finger numbers: the first finger down is 0 (the primary pointer), later ones 1 to 9.
int WindowView::finger_slot(long long id, bool down) {
  if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
  if (!down) return -1;
  // Takes the lowest free slot, leaving 0 out while the mouse holds it. If fingers 0 and 1 are
  // down and 0 lifts, the next finger becomes 0 again.
  for (int slot = mouse_held_ ? 1 : 0; slot < 10; ++slot) {
    const bool used =
        std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& kv) { return kv.second == slot; });
    if (!used) return fingers_[id] = slot;
  }
  return -1;
}

}  // namespace hl
