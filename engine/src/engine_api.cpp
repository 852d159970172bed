// The free functions game code calls; each routes to the engine in use.
#include <cassert>

#include "engine_internal.h"
#include "hl/engine.h"
#include "hl/field_value.h"
#include "hl/log.h"

namespace hl {

bool is_openable_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "market://", "itms-apps://"})
    if (url.substr(0, scheme.size()) == scheme) return url.size() > scheme.size();
  return is_shipped_page(url);
}

// A page is a bare file name. "help-2.html" passes, ".html" fails for want of a stem, and
// "a/b.html" or "../x.html" fail because the stem admits neither slash nor dot, so a name cannot
// lead into another folder. Capitals are refused too.
bool is_shipped_page(std::string_view url) {
  constexpr std::string_view html = ".html";
  if (url.size() <= html.size() || url.substr(url.size() - html.size()) != html) return false;
  for (char c : url.substr(0, url.size() - html.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

std::string shown_address(std::string_view url) { return "'" + shown_text(url) + "'"; }

void HeadlessApp::open_url(const std::string& url) {
  if (!is_openable_url(url)) {
    Log::error("refused to open " + shown_address(url) +
               ": only http, https and store addresses and the game's own pages are opened");
    return;
  }
  // Recording comes after the hand-over, so an address that was refused above or that hand_over()
  // turned down is neither added to `opened` nor logged as opened.
  if (!hand_over(url)) return;
  opened.push_back(url);
  Log::info("Open URL: " + url);
}

namespace {
// Scripts read the clock every frame: straight from the engine in use.
const detail::FrameClock& clock() {
  // current() is null while there is no engine, so one must exist before the clock is read. The
  // reference is const: the setters below go through Engine instead.
  const detail::EngineImpl* engine = detail::EngineImpl::current();
  assert(engine && "the time functions need an engine");
  return engine->clock_;
}
}  // namespace

namespace time {
float time_scale() { return clock().time_scale; }
void set_time_scale(float scale) { Engine::current().set_time_scale(scale); }
float delta_time() { return clock().delta; }
// Worked out from the tick rate alone, so time_scale does not alter it: at 50 ticks per second it
// is 0.02.
float unscaled_delta_time() { return 1.0f / static_cast<float>(clock().tps); }
int target_frame_rate() { return clock().target_frame_rate; }
void set_target_frame_rate(int fps) { Engine::current().set_target_frame_rate(fps); }
}  // namespace time

namespace scenes {
void load(std::string_view name) { Engine::current().load_scene(name); }
void load(int build_index) { Engine::current().load_scene(build_index); }
std::shared_ptr<AsyncLoad> load_async(std::string_view name) {
  return Engine::current().load_scene_async(name);
}
int active_build_index() {
  Scene* s = Engine::current().active_scene();
  // -1 stands for no active scene; active_name() returns an empty string in the same case.
  return s ? s->build_index : -1;
}
std::string active_name() {
  Scene* s = Engine::current().active_scene();
  return s ? s->name : std::string();
}
void dont_destroy_on_load(GameObject& object) { Engine::current().dont_destroy_on_load(object); }
GameObject* instantiate(GameObject& original) { return Engine::current().instantiate(original); }
void destroy(GameObject& object) { Engine::current().destroy(object); }
}  // namespace scenes

namespace prefs {
int get_int(std::string_view key) { return Engine::current().store().get_int(key); }
void set_int(std::string_view key, int value) { Engine::current().store().set_int(key, value); }
float get_float(std::string_view key) { return Engine::current().store().get_float(key); }
void set_float(std::string_view key, float value) { Engine::current().store().set_float(key, value); }
}  // namespace prefs

namespace input {
bool pointer_down() { return Engine::current().pointer.down; }
bool pointer_held() { return Engine::current().pointer.held; }
// The name must match exactly; any other axis reads as 0 instead of failing.
float axis(std::string_view name) { return name == "Mouse X" ? Engine::current().pointer.mouse_x : 0.0f; }
}  // namespace input

namespace app {
void open_url(const std::string& url) { Engine::current().app().open_url(url); }
void quit() { Engine::current().app().quit(); }
std::string package_id() { return Engine::current().setting("package_id"); }
bool internet_reachable() { return Engine::current().app().internet_reachable(); }
std::string setting(std::string_view key) { return Engine::current().setting(key); }
}  // namespace app

}  // namespace hl
