// Every shipped scene laid out on phones from 16:9 to 21:9, without a window: no control, HUD
// element or text under an ad slot while its banner can be up, none off the screen or out of the
// safe area, every text fitting its box in the UI's font, the on-screen driving controls of each
// scheme clear of the slots and of the buttons shown with them, and the chosen control scheme
// marked in every settings panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ads/AdmobAdManager.h"
#include "frontend/driving_hud.h"
#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/hud.h"
#include "hl/log.h"
#include "hl/ui_layout.h"
#include "support/ui_font.h"
#include "ui_text.h"

namespace {

using hl::Box;
using hl::Display;

// The smallest phones held in landscape are 360 dp high; the review's phone is 844x390 dp with a
// notch at the sides and a home indicator below.
struct Screen {
  const char* name;
  glm::vec2 dp;
  hl::Insets safe_area;
};
const Screen kScreens[] = {
    {"16:9", {640, 360}, {}},
    {"19.5:9", {780, 360}, {}},
    {"21:9", {840, 360}, {}},
    {"19.5:9 notched", {844, 390}, {47, 0, 47, 21}},
};

Display display_of(const Screen& s) { return hl::display_for(s.dp * 3.0f, 3.0f, s.safe_area); }

// The panels the game shows with the bottom-left rectangle up, from the calls that show and hide
// it: the menu's settings and exit panels (shown with them, hidden when they close), the loading
// panels and screens (shown as a level or the menu loads), the levels' wait, pause, completion and
// failure panels (shown with the wait before them, hidden on resuming and at the next level's
// start), and the ad manager's wait before an ad, which comes up over all of these. Each covers the
// screen, so that what lies under it is not seen while the rectangle is up. Elsewhere the game
// keeps the rectangle hidden; the two top banners, once the menu has shown them, stay up
// everywhere.
const std::map<std::string, std::vector<std::string>> kWithRectangle = {
    {"Boot", {"AdmobAdManager/LoadingAdPanel"}},
    {"MainMenu", {"Canvas/MainMneu/SettingPanel", "Canvas/MainMneu/ExitPanel", "Canvas/LoadingPanel"}},
    {"Levelselection", {"Canvas/LoadingPanel"}},
    {"Modeselection", {"Canvas/LoadingScreen"}},
    {"GamePlaySecne", {"Canvas/LoadPan", "Canvas/PausePanel", "Canvas/LevelEndPanel", "Canvas/LvlFailPan"}},
    {"Gameplay", {"Canvas/WaitPanel", "Canvas/PausePanel", "Canvas/LevelComplete", "Canvas/LevelFailed"}},
};

std::string path_of(const hl::GameObject& o) {
  return o.parent() ? path_of(*o.parent()) + "/" + o.name() : o.name();
}

std::string text_of(const Box& b) {
  std::ostringstream out;
  out << "[" << b.lo.x << ", " << b.lo.y << " .. " << b.hi.x << ", " << b.hi.y << "]";
  return out.str();
}

// Whether `o` is `ancestor` or lies under it.
bool under(const hl::GameObject& o, const hl::GameObject& ancestor) {
  for (const hl::GameObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

bool has_widget_ancestor(const hl::GameObject& o) {
  for (const hl::GameObject* p = o.parent(); p; p = p->parent())
    if (p->get_component<hl::Widget>()) return true;
  return false;
}

// A fresh engine on the shipped assets, with one scene loaded (none for an empty name).
class ShippedScene {
 public:
  explicit ShippedScene(const std::string& name) {
    hl::Log::clear();
    store_ = hl::make_memory_store();
    hl::EngineConfig config;
    config.assets_dir = HAULAGE_ASSETS_DIR;
    config.store = store_.get();
    config.app = &app_;
    engine_ = std::make_unique<hl::Engine>(config);
    error_ = engine_->load_settings().error();
    if (error_.empty() && !name.empty()) error_ = engine_->load_scene_now(name).error();
  }
  [[nodiscard]] const std::string& error() const { return error_; }
  hl::Engine& engine() { return *engine_; }
  // Every object of every scene, shown or not.
  std::vector<hl::GameObject*> objects() {
    std::vector<hl::GameObject*> out;
    auto walk = [&](auto& self, hl::GameObject& o) -> void {
      out.push_back(&o);
      for (const auto& c : o.children()) self(self, *c);
    };
    for (hl::Scene* s : engine_->scenes())
      if (s)
        for (const auto& r : s->roots) walk(walk, *r);
    return out;
  }
  hl::GameObject* find(const std::string& path) {
    for (hl::GameObject* o : objects())
      if (path_of(*o) == path) return o;
    return nullptr;
  }

 private:
  std::unique_ptr<hl::ProgressStore> store_;
  hl::HeadlessApp app_;
  std::unique_ptr<hl::Engine> engine_;
  std::string error_;
};

struct Slot {
  std::string name;
  hl::ads::AdSize size;
  hl::ads::AdPosition position;
};

// The banner slots as the ad manager in the first scene configures them.
const std::vector<Slot>& slots() {
  static const std::vector<Slot> found = [] {
    std::vector<Slot> out;
    ShippedScene boot("Boot");
    for (hl::GameObject* o : boot.objects())
      if (auto* m = o->get_component<haulage::AdmobAdManager>())
        for (std::size_t i = 0; i < m->banner.size(); ++i) {
          auto& b = m->banner[static_cast<long long>(i)];
          out.push_back({std::string(hl::enum_name(b.BannerPosition)), b._AdSize(), b.BannerPosition});
        }
    return out;
  }();
  return found;
}

bool is_rectangle(const Slot& s) { return s.position == hl::ads::AdPosition::BottomLeft; }

std::vector<std::string> shipped_scenes() {
  ShippedScene none("");
  return none.engine().build_list();
}

class ScreenLayout : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(slots().size(), 3u) << "the design's three slots: top left, top right, bottom left";
    scene_ = std::make_unique<ShippedScene>(std::get<0>(GetParam()));
    ASSERT_EQ(scene_->error(), "");
    screen_ = kScreens[std::get<1>(GetParam())];
    display_ = display_of(screen_);
    for (const std::string& path : panels_with_rectangle()) {
      hl::GameObject* p = scene_->find(path);
      ASSERT_NE(p, nullptr) << path;
      rectangle_panels_.push_back(p);
    }
  }
  [[nodiscard]] std::vector<std::string> panels_with_rectangle() const {
    auto it = kWithRectangle.find(std::get<0>(GetParam()));
    return it == kWithRectangle.end() ? std::vector<std::string>{} : it->second;
  }
  // Whether the bottom-left rectangle can be up while `o` is shown.
  [[nodiscard]] bool with_rectangle(const hl::GameObject& o) const {
    return std::any_of(rectangle_panels_.begin(), rectangle_panels_.end(),
                       [&](const hl::GameObject* p) { return under(o, *p); });
  }
  [[nodiscard]] bool backdrop(const hl::Image& i) const {
    return hl::layout_box(i, display_).contains(display_.safe());
  }
  // The slots a box must keep clear of, by name, that it lies under.
  [[nodiscard]] std::vector<std::string> slots_over(const Box& box, bool rectangle_up) const {
    std::vector<std::string> out;
    for (const Slot& s : slots()) {
      if (is_rectangle(s) && !rectangle_up) continue;
      if (hl::banner_box(s.size, s.position, display_).overlaps(box)) out.push_back(s.name);
    }
    return out;
  }
  void fault(const std::string& what) { faults_.push_back(what); }
  void report() {
    std::string all;
    for (const auto& f : faults_) all += "\n  " + f;
    EXPECT_TRUE(faults_.empty()) << std::get<0>(GetParam()) << " at " << screen_.name << ":" << all;
  }

  std::unique_ptr<ShippedScene> scene_;
  Screen screen_{};
  Display display_;
  std::vector<hl::GameObject*> rectangle_panels_;
  std::vector<std::string> faults_;
};

// Buttons, sliders, texts and images (backdrops aside) lie inside the safe area and under no
// banner that can be up with them.
TEST_P(ScreenLayout, NothingLiesUnderABannerOrOffTheScreen) {
  for (hl::GameObject* o : scene_->objects()) {
    auto* w = o->get_component<hl::Widget>();
    if (!w) continue;
    auto* image = dynamic_cast<hl::Image*>(w);
    auto* text = dynamic_cast<hl::Text*>(w);
    if ((image && backdrop(*image)) || (text && text->text.empty())) continue;
    const Box box = hl::layout_box(*w, display_);
    const std::string what = path_of(*o) + " (" + w->type_name() + ") at " + text_of(box);
    if (!display_.safe().contains(box)) fault(what + " leaves the safe area " + text_of(display_.safe()));
    for (const std::string& slot : slots_over(box, with_rectangle(*o)))
      fault(what + " is under the " + slot + " banner");
  }
  report();
}

// A panel shown with the rectangle up covers the screen with a backdrop all but opaque, so that
// what lies under it does not show through, its texts included.
TEST_P(ScreenLayout, PanelsShownWithTheRectangleCoverTheScreen) {
  for (hl::GameObject* p : rectangle_panels_) {
    auto* image = p->get_component<hl::Image>();
    if (!image || !hl::layout_box(*image, display_).contains(display_.screen()) || image->color.a < 0.9f)
      fault(path_of(*p) + " does not cover the screen with a backdrop of 0.9 opacity or more");
  }
  report();
}

// Every text and button label fits its box at its own size, on one line or broken between words.
TEST_P(ScreenLayout, TextsFitTheirBoxes) {
  const float dp = display_.pixels_per_dp;
  auto check = [&](const hl::GameObject& o, const std::string& text, const Box& box, float size) {
    if (text.empty()) return;
    hl::FittedText t = hl::fit_text(hl::test::ui_font(), text, box.size() * dp, size * dp, size * dp);
    if (!t.fits)
      fault(path_of(o) + " \"" + text + "\" at " + std::to_string(size) + " dp takes " +
            std::to_string(t.extent.x / dp) + "x" + std::to_string(t.extent.y / dp) + " dp, its box " +
            text_of(box));
  };
  for (hl::GameObject* o : scene_->objects()) {
    if (auto* t = o->get_component<hl::Text>())
      check(*o, t->text, hl::layout_box(*t, display_), t->font_size);
    auto* b = o->get_component<hl::Button>();
    if (!b) continue;
    const bool text_child = std::any_of(o->children().begin(), o->children().end(),
                                        [](const auto& c) { return c->template get_component<hl::Text>(); });
    const Box label = hl::label_box(*b, hl::layout_box(*b, display_));
    if (!text_child) check(*o, b->label, label, b->font_size);
    // An icon on a button keeps off its label.
    for (const auto& c : o->children())
      if (auto* icon = c->get_component<hl::Image>(); icon && !text_child && !b->label.empty())
        if (hl::layout_box(*icon, display_).overlaps(label))
          fault(path_of(*c) + " lies on the label of " + path_of(*o));
  }
  report();
}

// Each scheme's wheel or arrows and pedals: inside the safe area, under no top banner, on none of
// each other and on none of the buttons that are shown with them.
class DrivingLayout : public ScreenLayout {
 protected:
  // Calls `each` with the on-screen controls of every scheme in turn, the markers shown.
  template <class F>
  void for_each_scheme(F&& each) {
    for (hl::GameObject* o : scene_->objects())
      if (o->get_component<hl::DrivingControls>()) o->set_active(true);
    const int kept = hl::DrivingController::mobile_input_scheme();
    for (int scheme = 0; scheme < 3; ++scheme) {
      hl::DrivingController::set_mobile_input_scheme(scheme);
      hl::DrivingInput input;
      input.set_display(display_);
      input.update(scene_->engine(), 0.0f);
      each(scheme, input.controls());
    }
    hl::DrivingController::set_mobile_input_scheme(kept);
  }
};

TEST_P(DrivingLayout, ControlsOfEachSchemeKeepClear) {
  std::vector<hl::GameObject*> markers;
  std::vector<hl::Button*> hud;
  for (hl::GameObject* o : scene_->objects()) {
    if (o->get_component<hl::DrivingControls>()) markers.push_back(o);
    if (auto* b = o->get_component<hl::Button>(); b && !has_widget_ancestor(*o)) hud.push_back(b);
  }
  ASSERT_FALSE(markers.empty());
  for_each_scheme([&](int scheme, const std::vector<hl::OnScreenControl>& controls) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const Box box = controls[i].box(display_);
      const std::string what =
          "scheme " + std::to_string(scheme) + " control " + std::to_string(i) + " at " + text_of(box);
      if (!display_.safe().contains(box)) fault(what + " leaves the safe area");
      for (const std::string& slot : slots_over(box, false))
        fault(what + " is under the " + slot + " banner");
      for (std::size_t j = 0; j < i; ++j)
        if (controls[j].box(display_).overlaps(box)) fault(what + " lies on control " + std::to_string(j));
      for (hl::Button* b : hud)
        if (hl::layout_box(*b, display_).overlaps(box)) fault(what + " lies on " + path_of(b->object()));
    }
  });
  report();
}

// The driving HUD with each scheme's controls: inside the safe area, under no top banner, on
// none of its own elements, the controls, the buttons shown while driving or the texts the scene
// shows over the view (mode 2's countdown and caption); its texts fit at their worst.
TEST_P(DrivingLayout, TheHudKeepsClearAndItsTextsFit) {
  std::vector<std::pair<std::string, Box>> scene_boxes;
  for (hl::GameObject* o : scene_->objects()) {
    if (has_widget_ancestor(*o)) continue;
    if (auto* b = o->get_component<hl::Button>())
      scene_boxes.emplace_back(path_of(*o), hl::layout_box(*b, display_));
    if (auto* t = o->get_component<hl::Text>(); t && !t->text.empty())
      scene_boxes.emplace_back(path_of(*o), hl::layout_box(*t, display_));
  }
  const float dp = display_.pixels_per_dp;
  auto fits = [&](const std::string& text, const Box& box, float size) {
    hl::FittedText t = hl::fit_text(hl::test::ui_font(), text, box.size() * dp, size * dp, size * 0.75f * dp);
    if (!t.fits) fault("\"" + text + "\" does not fit " + text_of(box));
  };
  for_each_scheme([&](int scheme, const std::vector<hl::OnScreenControl>& controls) {
    const hl::HudLayout l = hl::hud_layout(display_, hl::left_floor_of(controls, display_));
    const std::pair<const char*, Box> parts[] = {
        {"map", l.map},           {"arrow", l.arrow}, {"objective", l.objective},
        {"distance", l.distance}, {"coins", l.coins}, {"speed", l.speed}};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
      const auto& [name, box] = parts[i];
      const std::string what = "scheme " + std::to_string(scheme) + " HUD " + name + " at " + text_of(box);
      if (box.empty() || !display_.safe().contains(box)) fault(what + " is empty or leaves the safe area");
      for (const std::string& slot : slots_over(box, false))
        fault(what + " is under the " + slot + " banner");
      for (std::size_t j = 0; j < i; ++j)
        if (parts[j].second.overlaps(box)) fault(what + " lies on the HUD's " + parts[j].first);
      for (const auto& c : controls)
        if (c.box(display_).overlaps(box)) fault(what + " lies on a driving control");
      for (const auto& [path, b] : scene_boxes)
        if (b.overlaps(box)) fault(what + " lies on " + path);
    }
    for (const char* objective : {"Pick up the generator", "Deliver the cargo", "Checkpoint 10 of 10"})
      fits(objective, l.objective, 16.0f);
    fits("99999 m", l.distance, 14.0f);
    fits("2,147,483,647", hl::coins_label_box(l.coins), 16.0f);
    fits("999 km/h", l.speed, 18.0f);
  });
  report();
}

// The line an outcome panel adds above its title (the coins counted up, or what happened): in the
// safe area, under no banner that is up with the panel, on none of the panel's widgets, and the
// longest of its texts fits.
TEST_P(ScreenLayout, OutcomeLinesKeepClearAndFit) {
  const float dp = display_.pixels_per_dp;
  for (hl::GameObject* panel : rectangle_panels_) {
    hl::GameObject* title = nullptr;
    for (const auto& c : panel->children())
      if (c->get_component<hl::Text>() && !title) title = c.get();
    if (!title) continue;
    const Box line = hl::outcome_line_box(hl::layout_box(*title->get_component<hl::Text>(), display_));
    const std::string what = path_of(*panel) + "'s outcome line at " + text_of(line);
    if (!display_.safe().contains(line)) fault(what + " leaves the safe area");
    for (const std::string& slot : slots_over(line, true)) fault(what + " is under the " + slot + " banner");
    for (const auto& c : panel->children())
      if (auto* w = c->get_component<hl::Widget>(); w && hl::layout_box(*w, display_).overlaps(line))
        fault(what + " lies on " + path_of(*c));
    for (const char* text : {"You drove onto the railway tracks.", "You drove into the water."}) {
      hl::FittedText t = hl::fit_text(hl::test::ui_font(), text, line.size() * dp, 17.0f * dp, 13.0f * dp);
      if (!t.fits) fault("\"" + std::string(text) + "\" does not fit " + what);
    }
    // The coins' pill is at most 200 dp wide, centred on the line.
    const float mid = (line.lo.x + line.hi.x) * 0.5f, half = std::min(line.size().x * 0.5f, 100.0f);
    const Box coins = hl::coins_label_box({{mid - half, line.lo.y}, {mid + half, line.hi.y}});
    if (!hl::fit_text(hl::test::ui_font(), "+1,000 coins", coins.size() * dp, 16.0f * dp, 16.0f * dp).fits)
      fault("the coins earned do not fit " + what);
  }
  report();
}

std::string param_name(const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
  std::string name = std::get<0>(info.param) + "_" + kScreens[std::get<1>(info.param)].name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

const auto kEveryScreen = ::testing::Range(0, static_cast<int>(std::size(kScreens)));

INSTANTIATE_TEST_SUITE_P(EveryShippedScene, ScreenLayout,
                         ::testing::Combine(::testing::ValuesIn(shipped_scenes()), kEveryScreen), param_name);

// The scenes that carry on-screen driving controls.
std::vector<std::string> driving_scenes() {
  std::vector<std::string> out;
  for (const std::string& name : shipped_scenes()) {
    ShippedScene scene(name);
    auto objects = scene.objects();
    if (std::any_of(objects.begin(), objects.end(),
                    [](hl::GameObject* o) { return o->get_component<hl::DrivingControls>() != nullptr; }))
      out.push_back(name);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryDrivingScene, DrivingLayout,
                         ::testing::Combine(::testing::ValuesIn(driving_scenes()), kEveryScreen), param_name);

// The settings panels mark the scheme stored last: pressing a choice marks it and it alone.
TEST(ControlSchemeChoice, TheStoredSchemeIsMarkedInEverySettingsPanel) {
  struct Panel {
    const char* scene;
    std::vector<std::string> choices;  // steering wheel, buttons, tilt
  };
  const Panel panels[] = {
      {"MainMenu",
       {"Canvas/MainMneu/SettingPanel/Steering", "Canvas/MainMneu/SettingPanel/Touch",
        "Canvas/MainMneu/SettingPanel/Tilt"}},
      {"GamePlaySecne",
       {"Canvas/SettingPanel/SteeringButton", "Canvas/SettingPanel/TouchButton",
        "Canvas/SettingPanel/TiltButton"}},
      {"Gameplay", {"Canvas/PausePanel/Steering", "Canvas/PausePanel/Touch", "Canvas/PausePanel/Tilt"}},
  };
  const int kept = hl::DrivingController::mobile_input_scheme();
  for (const Panel& p : panels) {
    ShippedScene scene(p.scene);
    ASSERT_EQ(scene.error(), "");
    std::vector<hl::GameObject*> buttons;
    for (const auto& path : p.choices) {
      buttons.push_back(scene.find(path));
      ASSERT_NE(buttons.back(), nullptr) << path;
      buttons.back()->parent()->set_active(true);
      buttons.back()->set_active(true);
    }
    auto marked = [&] {
      std::vector<int> out;
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* c = buttons[i]->get_component<hl::StoredChoice>();
        if (c && c->chosen()) out.push_back(static_cast<int>(i));
      }
      return out;
    };
    EXPECT_EQ(marked(), std::vector<int>{0}) << p.scene << ": a fresh install drives with the wheel";
    for (int pick : {2, 1, 0, 2}) {
      ASSERT_TRUE(buttons[static_cast<std::size_t>(pick)]->get_component<hl::Button>()->press());
      EXPECT_EQ(marked(), std::vector<int>{pick})
          << p.scene << " after pressing " << p.choices[static_cast<std::size_t>(pick)];
    }
  }
  hl::DrivingController::set_mobile_input_scheme(kept);
}

}  // namespace
