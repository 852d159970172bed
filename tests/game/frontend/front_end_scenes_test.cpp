// The shipped front-end scenes as a player meets them: what the scene editor set up has to fit
// what the scripts rely on (array lengths, level numbers, shared vehicle positions, links).
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Garage.h"
#include "frontend/LevelSelection.h"
#include "frontend/Mainmenuscript.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using hl::test::EngineTest;

// Works on a copy of the shipped settings and scenes in the test's own directory, so the assets
// themselves are only read.
class FrontEndScenes : public EngineTest {
 protected:
  void SetUp() override {
    fs::copy(fs::path(HAULAGE_ASSETS_DIR) / "settings.json", dir_ / "settings.json");
    fs::copy(fs::path(HAULAGE_ASSETS_DIR) / "scenes", dir_ / "scenes",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The settings are read only after the copy has put the file in place. The link tests compare
    // against these values.
    ASSERT_EQ(engine_->load_settings().error(), "");
  }
  void press(const std::string& path) {
    auto* b = find(path).get_component<hl::Button>();
    // A failed assertion here leaves only this helper; the calling test runs on with its next
    // line.
    ASSERT_NE(b, nullptr) << path;
    EXPECT_TRUE(b->press()) << path << " could not be pressed";
  }
  template <class T>
  T& one() {
    // Returns the first script of the scene that is a T and throws when there is none, which ends
    // the test instead of handing out a bad reference.
    for (hl::Script* s : engine_->scripts())
      if (auto* t = dynamic_cast<T*>(s)) return *t;
    throw std::runtime_error("no such script");
  }

  // Entry i of a level selection is the button of level i + 2 and passes i + 1; the first level's
  // button lies outside the arrays and is open as built.
  template <class Selection>
  void check_level_buttons(Selection& sel, const std::string& panel, int levels) {
    // For 10 levels the arrays hold 9 entries: entry 0 belongs to Level2 and passes 1, entry 8
    // belongs to Level10 and passes 9. The size checks come first because the loop indexes both
    // arrays with the same i.
    ASSERT_EQ(sel.UnLockbtn.size(), static_cast<std::size_t>(levels - 1)) << panel;
    ASSERT_EQ(sel.Lockbtn.size(), sel.UnLockbtn.size()) << panel;
    auto* first = find(panel + "/LevelPanel/Level1").template get_component<hl::Button>();
    EXPECT_TRUE(first->interactable) << panel;
    first->press();
    EXPECT_EQ(Selection::LevelNo, 0) << panel;
    for (std::size_t i = 0; i < sel.UnLockbtn.size(); ++i) {
      hl::Button& b = *sel.UnLockbtn[static_cast<long long>(i)];
      EXPECT_FALSE(b.interactable) << panel << " entry " << i << " is locked as built";
      EXPECT_TRUE(sel.Lockbtn[static_cast<long long>(i)]->active_self()) << panel << " entry " << i;
      EXPECT_EQ(b.object().name(), "Level" + std::to_string(i + 2)) << panel;
      // Opened by hand once the locked state has been checked, so that the press reaches the
      // handler without any stored progress. Every entry expects a number one higher than the
      // press before it, so a button without a working link leaves the old number and fails.
      b.interactable = true;
      b.press();
      EXPECT_EQ(Selection::LevelNo, static_cast<int>(i) + 1) << panel << " entry " << i;
    }
  }
};

TEST_F(FrontEndScenes, MainMenuLevelButtonsOpenTheFollowingLevelAndPassTheirNumbers) {
  load("MainMenu");
  // Both selection panels are switched on and given a frame before their scripts and buttons are
  // examined.
  find("Canvas/LevelSelect").set_active(true);
  find("Canvas/LevelSelect1").set_active(true);
  frames(1);
  check_level_buttons(one<haulage::LevelSelection>(), "Canvas/LevelSelect", 10);
  check_level_buttons(one<haulage::LevelSelection1>(), "Canvas/LevelSelect1", 4);
}

TEST_F(FrontEndScenes, StandAloneLevelSelectionHasTheModeTwoLevels) {
  load("Levelselection");
  frames(1);
  check_level_buttons(one<haulage::LevelSelection1>(), "Canvas/LevelSelect1", 4);
}

TEST_F(FrontEndScenes, BothGaragesOfferTheSameVehiclesAtTheSamePrices) {
  auto names = [](const hl::RefList<hl::GameObject>& models) {
    std::vector<std::string> n;
    for (const auto& m : models) n.push_back(m->name());
    return n;
  };
  load("MainMenu");
  find("Canvas/Garage").set_active(true);
  frames(1);
  auto& g = one<haulage::Garage>();
  // Prices and names are held by value, so the comparison below does not reach back into the first
  // garage after the second scene has been loaded.
  const auto prices = g.VehiclePrice.items();
  const auto models = names(g.Vehicle);
  EXPECT_GE(models.size(), 4u);
  // Every vehicle needs a price at its own position, since paging and buying look both up with one
  // index.
  EXPECT_EQ(prices.size(), models.size());
  // Entry 0 is the shortfall message and entry 1 the purchase message, so two panels are the least
  // a garage can work with.
  EXPECT_GE(g.Panel.size(), 2u);
  load("GarageM1");
  frames(1);
  auto& m1 = one<haulage::GarageM1>();
  // Position n is the same vehicle in both garages: they share the "Vehicle"+n keys.
  EXPECT_EQ(m1.VehiclePrice.items(), prices);
  EXPECT_EQ(names(m1.Vehicle), models);
  EXPECT_GE(m1.Panel.size(), 2u);
}

TEST_F(FrontEndScenes, ThePolicyLinkOfTheBootGateIsThePrivacySetting) {
  load("Boot");
  frames(1);
  press("BootGate/PrivacyPanel/ReadPolicy");
  // Has to stop the test on a mismatch, because the next line reads the first entry.
  ASSERT_EQ(app_.opened.size(), 1u);
  EXPECT_EQ(app_.opened[0], engine_->setting("privacy_policy_url"));
  EXPECT_FALSE(store_->has_key("PP")) << "reading the policy accepts nothing";
}

TEST_F(FrontEndScenes, TheMusicSliderStoresItsValueAndSetsTheVolumeAtOnce) {
  load("MainMenu");
  frames(1);
  press("Canvas/MainMneu/MainmenuPanel/Settings");
  auto* slider = find("Canvas/MainMneu/SettingPanel/MusicSlider").get_component<hl::Slider>();
  // Save has not been pressed yet, so the store and the volume can only have followed the slider's
  // own change.
  slider->set_value(0.8f);
  EXPECT_FLOAT_EQ(store_->get_float("music"), 0.8f);
  EXPECT_FLOAT_EQ(hl::AudioSource::listener_volume(), 0.8f);
  press("Canvas/MainMneu/SettingPanel/Save");
  EXPECT_FLOAT_EQ(store_->get_float("music"), 0.8f) << "saving stores nothing and cancels nothing";
  EXPECT_TRUE(find("Canvas/MainMneu/MainmenuPanel").active_self());
  EXPECT_FALSE(find("Canvas/MainMneu/SettingPanel").active_self());
}

TEST_F(FrontEndScenes, TheMenuOpensEveryLinkFromTheSettings) {
  load("MainMenu");
  frames(1);
  press("Canvas/MainMneu/MainmenuPanel/Privacy");
  press("Canvas/MainMneu/MainmenuPanel/Rate");
  press("Canvas/MainMneu/MainmenuPanel/MoreGames");
  press("Canvas/MainMneu/MainmenuPanel/PromoApp");
  // The last button sits on the mode panel, which is opened directly here instead of through the
  // menu.
  find("Canvas/ModeSelect").set_active(true);
  press("Canvas/ModeSelect/MoreApps");
  // The links are compared in the order of the presses. The rating link is the only one put
  // together from two settings, the store page prefix and the package id.
  EXPECT_EQ(app_.opened, (std::vector<std::string>{
                             engine_->setting("privacy_policy_url"),
                             engine_->setting("store_page_prefix") + engine_->setting("package_id"),
                             engine_->setting("publisher_apps_url"), engine_->setting("promoted_app_url"),
                             engine_->setting("mode_promoted_app_url")}));
  // With equal values the list above could not tell whether the two promotion buttons use their
  // own settings.
  EXPECT_NE(engine_->setting("promoted_app_url"), engine_->setting("mode_promoted_app_url"));
  for (const auto& url : app_.opened) EXPECT_TRUE(hl::is_openable_url(url)) << url;
}

}  // namespace
