// The game in its window on a store file the disk stops taking writes for: the player is shown a
// notice that progress is not being kept, and why, until the disk takes it again; the cause is
// said once on stderr, and a session that ends with progress unsaved exits 3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hl/desktop.h"
#include "hl/engine.h"
#include "hl/window.h"
#include "support/file_size_limit.h"
#include "window/play.h"

namespace {

namespace fs = std::filesystem;

class NoticeWindow final : public hl::GameWindow {
 public:
  bool poll(std::vector<hl::PlayerInput>&) override { return true; }
  void draw(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override { shown.push_back(notice); }
  hl::Picture capture(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override { return {}; }
  [[nodiscard]] hl::FrameReport last_frame() const override { return {}; }
  [[nodiscard]] glm::ivec2 size() const override { return {1280, 720}; }
  [[nodiscard]] bool in_background() const override { return false; }
  void show_notice(std::string text) override { notice = std::move(text); }
  void suspend_sound(bool) override {}
  std::string notice;
  std::vector<std::string> shown;  // the notice at each frame drawn
};

TEST(SavingNotice, ProgressNotSavedIsShownSaidOnceAndEndsWithExitThree) {
  const fs::path file =
      fs::temp_directory_path() / ("haulage_saving_notice." + std::to_string(getpid()) + ".db");
  fs::remove(file);
  for (bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "the disk takes writes again" : "the disk stays full");
    auto opened = hl::open_durable_store(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto store = std::move(opened).value();
    hl::HeadlessApp app;
    hl::RunOptions run;
    run.assets_dir = std::string(HAULAGE_TEST_DATA_DIR) + "/drive";
    hl::WindowGame game(run, *store, app);
    ASSERT_EQ(game.start().error(), "");
    NoticeWindow window;
    game.play(1);
    game.draw(window);
    EXPECT_EQ(window.notice, "");
    testing::internal::CaptureStderr();
    {
      const hl::test::FileSizeLimit full(1024);
      for (int i = 1; i <= 3; ++i) {
        game.engine().store().set_int("TotalCash", 1000 * i);
        game.play(1);
        game.draw(window);
      }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(window.notice.find("Progress is not being saved."), std::string::npos) << window.notice;
    EXPECT_NE(window.notice.find(file.string() + "\" could not save progress"), std::string::npos)
        << window.notice;
    EXPECT_EQ(said.find("could not save progress"), said.rfind("could not save progress"))
        << "said once: " << said;
    EXPECT_NE(said.find("could not save progress"), std::string::npos) << said;
    if (freed) {
      game.engine().store().set_int("Other", 1);
      game.play(1);
      game.draw(window);
      EXPECT_EQ(window.notice, "");
    }
    EXPECT_EQ(game.stop(), freed ? 0 : 3);
  }
  for (const char* end : {"", "-journal", ".lock"}) fs::remove(file.string() + end);
}

}  // namespace
