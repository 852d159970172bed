/*
 * Checks the two level selections on a menu built as JSON text: which entries the stored unlock
 * keys open, and how a choice leads to a scene load. Keys go into the store before open(), because
 * the selections read them as the menu comes up; after that a test inspects buttons and locks, or
 * calls LevelSelect and counts frames, 60 to the second. Each selection keeps its chosen level in
 * a static LevelNo that outlives a scene load, so a test that needs a known earlier value sets it
 * first.
 */
#include <string>
#include <vector>

#include "frontend/LevelSelection.h"
#include "support/engine_fixture.h"

namespace {

using haulage::LevelSelection;
using haulage::LevelSelection1;
using hl::test::EngineTest;

// Both selections with four lockable entries each (the buttons of levels 2 to 5) and a coin text.
std::string panel(const std::string& name, const std::string& script, int entries, int locks) {
  // UnLockbtn names every entry, but Lockbtn names just the first `locks` of them. With 4 entries
  // and 2 locks the lists hold 4 and 2 items, though B2 and B3 still have a Lock child.
  std::string lock_refs, button_refs, kids;
  for (int i = 0; i < entries; ++i) {
    const std::string b = name + "/B" + std::to_string(i);
    button_refs += (i ? ", \"" : "\"") + b + "\"";
    if (i < locks) lock_refs += (i ? ", \"" : "\"") + b + "/Lock\"";
    // The comma leads because the entries are appended after the Coins child. Buttons are built
    // not interactable, so an open one was opened by the script.
    kids +=
        R"(, {"name": "B)" + std::to_string(i) +
        R"(", "components": [{"type": "Button", "interactable": false}], "children": [{"name": "Lock"}]})";
  }
  return R"({"name": ")" + name + R"(", "components": [{"type": ")" + script + R"(", "Lockbtn": [)" +
         lock_refs + R"(], "UnLockbtn": [)" + button_refs + R"(], "LevelPanel": ")" + name +
         R"(", "LoadingPanel": "Loading",
         "TotalCoins": ")" +
         name + R"(/Coins"}], "children": [{"name": "Coins", "components": [{"type": "Text"}]})" + kids +
         "]}";
}

class LevelSelectionTest : public EngineTest {
 protected:
  void SetUp() override {
    add_scene("GamePlaySecne", R"({"objects": []})");
    add_scene("Gameplay", R"({"objects": []})");
  }
  // One frame after the load lets the unlock passes run before a test looks at the entries.
  // `locks` shortens Cargo's list alone.
  void open(int locks = 4) {
    add_scene("Menu", R"({"objects": [)" + panel("Cargo", "LevelSelection", 4, locks) + ", " +
                          panel("Mode2", "LevelSelection1", 4, 4) +
                          R"(, {"name": "Loading", "active": false}]})");
    load("Menu");
    frames(1);
  }
  bool open_entry(const std::string& p, int i) {
    auto& b = find(p + "/B" + std::to_string(i));
    bool lock_on = b.find_child("Lock")->active_self();
    bool interactable = b.get_component<hl::Button>()->interactable;
    EXPECT_EQ(interactable, !lock_on) << p << " entry " << i << ": button and lock disagree";
    return interactable;
  }
  std::string scene() { return engine_->active_scene()->name; }
};

TEST_F(LevelSelectionTest, AnEntryOpensOnlyWhenItsOwnModesKeyHoldsExactlyOne) {
  struct Stored {
    const char* key;
    int value;
  };
  // The entry index ends the key: UnlockLevel3 is Cargo entry 3, UnlockLevelM22 is Mode2 entry 2.
  for (auto s : std::vector<Stored>{{"UnlockLevel0", 1},
                                    {"UnlockLevel1", 2},
                                    {"UnlockLevel3", 1},
                                    {"UnlockLevelM22", 1},
                                    {"UnlockLevelM23", 0},
                                    {"UnlockLevel4", 1}})
    store_->set_int(s.key, s.value);
  store_->set_int("TotalCash", 12345);
  // Starting from a scale other than 1 lets the check below show that opening the menu resets it.
  engine_->set_time_scale(0.25f);
  open();
  // Entries are independent: 3 opens with 2 absent; 2 stored is not set; entry 4 does not exist.
  EXPECT_EQ((std::vector<bool>{open_entry("Cargo", 0), open_entry("Cargo", 1), open_entry("Cargo", 2),
                               open_entry("Cargo", 3)}),
            (std::vector<bool>{true, false, false, true}));
  // Cargo keys never open mode-2 entries: "UnlockLevel0" leaves mode-2 entry 0 locked.
  EXPECT_EQ((std::vector<bool>{open_entry("Mode2", 0), open_entry("Mode2", 1), open_entry("Mode2", 2),
                               open_entry("Mode2", 3)}),
            (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(find("Cargo/Coins").get_component<hl::Text>()->text, "12345");
  EXPECT_EQ(find("Mode2/Coins").get_component<hl::Text>()->text, "12345");
  EXPECT_EQ(engine_->time_scale(), 1.0f);
  EXPECT_EQ(engine_->target_frame_rate(), 0);
}

TEST_F(LevelSelectionTest, AnEmptyStoreOpensNothing) {
  open();
  for (const char* p : {"Cargo", "Mode2"})
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(open_entry(p, i)) << p << i;
  EXPECT_EQ(find("Cargo/Coins").get_component<hl::Text>()->text, "0");
}

TEST_F(LevelSelectionTest, ChoosingALevelLoadsItsModesSceneSevenSecondsLater) {
  for (bool cargo : {true, false}) {
    // Neither press chooses 7, so a write to the wrong mode's number would show.
    LevelSelection::LevelNo = 7;
    LevelSelection1::LevelNo = 7;
    open();
    if (cargo)
      script<LevelSelection>("Cargo").LevelSelect(2);
    else
      script<LevelSelection1>("Mode2").LevelSelect(2);
    EXPECT_EQ(cargo ? LevelSelection::LevelNo : LevelSelection1::LevelNo, 2);
    EXPECT_EQ(cargo ? LevelSelection1::LevelNo : LevelSelection::LevelNo, 7)
        << "the other mode's level stays";
    EXPECT_TRUE(find("Loading").active_self());
    // 419 frames leave the menu up; the 420th completes the seven seconds.
    frames(7 * 60 - 1);
    EXPECT_EQ(scene(), "Menu");
    frames(1);
    EXPECT_EQ(scene(), cargo ? "GamePlaySecne" : "Gameplay");
  }
}

TEST_F(LevelSelectionTest, TheWaitsStandStillWhileTheTimeScaleIsHeldAtZero) {
  open();
  script<LevelSelection>("Cargo").LevelSelect(0);
  frames(2 * 60 + 1);
  engine_->set_time_scale(0.0f);
  frames(20 * 60);
  EXPECT_EQ(scene(), "Menu");
  engine_->set_time_scale(1.0f);
  // The 1200 frames at scale zero count for nothing: 121 + 298 = 419 still shows the menu, and two
  // more pass 420.
  frames(5 * 60 - 2);
  EXPECT_EQ(scene(), "Menu");
  frames(2);
  EXPECT_EQ(scene(), "GamePlaySecne");
}

TEST_F(LevelSelectionTest, TwoPressesWithinSevenSecondsLoadAtTheFirstPressWithTheLaterNumber) {
  open();
  script<LevelSelection>("Cargo").LevelSelect(1);
  frames(3 * 60);
  script<LevelSelection>("Cargo").LevelSelect(3);
  EXPECT_EQ(LevelSelection::LevelNo, 3);
  // 180 + 239 = 419 frames since the first press. Timed from the second press, the load would come
  // at frame 600.
  frames(4 * 60 - 1);
  EXPECT_EQ(scene(), "Menu");
  frames(1);
  EXPECT_EQ(scene(), "GamePlaySecne");
  EXPECT_EQ(LevelSelection::LevelNo, 3);
}

TEST_F(LevelSelectionTest, TooFewLockOverlaysStopTheUnlockPassWithAnErrorNotACrash) {
  // Entry 1 comes before the first missing overlay, at index 2, so it is still opened.
  store_->set_int("UnlockLevel1", 1);
  store_->set_int("UnlockLevel3", 1);
  open(2);  // entries 2 and 3 have no lock overlay
  EXPECT_TRUE(open_entry("Cargo", 1));
  EXPECT_TRUE(hl::Log::contains("Lockbtn"));
  EXPECT_FALSE(open_entry("Mode2", 0)) << "the other selection is unaffected";
}

}  // namespace
