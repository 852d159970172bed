// The window's frame function on a clock of the test's own, with a window and a session that only
// take notes: the ticks each frame plays, whether it draws, how long it asks the loop to wait,
// and how a session ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hl/window.h"
#include "window/play.h"

namespace {

constexpr int kTicksPerSecond = 16;  // a tick of 1/16 s: every time below is exact in binary
constexpr double kTick = 1.0 / kTicksPerSecond;

struct Notes {
  bool open = true;  // the window: false once the player has closed it
  bool background = false;
  bool over = false;  // the session has ended of itself
  std::vector<std::string> calls;
  int stops = 0;
};

class NoteWindow final : public hl::GameWindow {
 public:
  explicit NoteWindow(Notes& notes) : notes_(notes) {}
  bool poll(std::vector<hl::PlayerInput>&) override { return notes_.open; }
  void draw(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override {}
  hl::Picture capture(hl::Engine&, const hl::DrivingInput&, const hl::UiPointer&) override { return {}; }
  [[nodiscard]] hl::FrameReport last_frame() const override { return {}; }
  [[nodiscard]] glm::ivec2 size() const override { return {1280, 720}; }
  [[nodiscard]] bool in_background() const override { return notes_.background; }
  void show_notice(std::string) override {}
  void suspend_sound(bool suspended) override {
    notes_.calls.push_back(suspended ? "sound off" : "sound on");
  }

 private:
  Notes& notes_;
};

class NoteSession final : public hl::WindowSession {
 public:
  explicit NoteSession(Notes& notes) : notes_(notes) {}
  bool take_input(hl::GameWindow& window) override {
    notes_.calls.push_back("input");
    return window.poll(input_);
  }
  bool play(int ticks) override {
    notes_.calls.push_back("play " + std::to_string(ticks));
    return !notes_.over;
  }
  void suspend() override { notes_.calls.push_back("suspend"); }
  void draw(hl::GameWindow&) override { notes_.calls.push_back("draw"); }
  int stop() override {
    ++notes_.stops;
    return 7;
  }
  [[nodiscard]] int ticks_per_second() const override { return kTicksPerSecond; }

 private:
  Notes& notes_;
  std::vector<hl::PlayerInput> input_;
};

struct Rig {
  Notes notes;
  int code = -1;
  int endings = 0;
  hl::WindowFrames frames;
  explicit Rig(hl::Pacing pacing)
      : frames(std::make_shared<NoteWindow>(notes), std::make_unique<NoteSession>(notes), pacing,
               [this](int c) {
                 code = c;
                 ++endings;
               }) {}
};

struct Frame {
  double now;  // the loop's clock, in seconds
  bool background;
  std::vector<std::string> calls;  // after the input is taken
  double pace;                     // what the frame asks of the loop
};

TEST(FramePacing, EachFramePlaysTheTicksRealTimeOwes) {
  const std::vector<std::string> one = {"play 1", "draw"}, none = {"play 0", "draw"};
  struct Case {
    const char* name;
    hl::Pacing pacing;
    std::vector<Frame> frames;
  } cases[] = {
      {"the first frame owes nothing; less than a tick is carried over",
       hl::Pacing::real_time,
       {{0.0, false, none, kTick},
        {kTick, false, one, kTick},
        {2.5 * kTick, false, one, kTick},
        {3.0 * kTick, false, one, kTick},
        {3.25 * kTick, false, none, kTick}}},
      {"a stall plays a quarter of a second and no more, then real time again",
       hl::Pacing::real_time,
       {{0.0, false, none, kTick},
        {2.0, false, {"play 4", "draw"}, kTick},
        {2.0 + kTick, false, one, kTick}}},
      {"in the background: suspended once, without a tick, then standing still, not drawn and silent; "
       "the time passes unowed",
       hl::Pacing::real_time,
       {{0.0, false, none, kTick},
        {kTick, true, {"suspend", "sound off"}, 0.05},
        {0.5, true, {}, 0.05},
        {1.0, true, {}, 0.05},
        {1.0 + 2 * kTick, false, {"sound on", "play 2", "draw"}, kTick},
        {1.0 + 3 * kTick, true, {"suspend", "sound off"}, 0.05},
        {2.0, false, {"sound on", "play 4", "draw"}, kTick}}},
      {"a watched scenario plays on in the background",
       hl::Pacing::watched,
       {{0.0, false, none, kTick}, {kTick, true, one, kTick}, {3 * kTick, true, {"play 2", "draw"}, kTick}}},
      {"fast: four ticks a frame whatever the clock, and no waiting",
       hl::Pacing::fast,
       {{0.0, false, {"play 4", "draw"}, 0.0},
        {0.0, true, {"play 4", "draw"}, 0.0},
        {5.0, false, {"play 4", "draw"}, 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.pacing);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(f.now) + " s");
      rig.notes.background = f.background;
      rig.notes.calls.clear();
      ASSERT_TRUE(rig.frames.frame(f.now));
      std::vector<std::string> expected = {"input"};
      expected.insert(expected.end(), f.calls.begin(), f.calls.end());
      EXPECT_EQ(rig.notes.calls, expected);
      EXPECT_DOUBLE_EQ(rig.frames.pace(), f.pace);
    }
    EXPECT_EQ(rig.notes.stops, 0);
  }
}

// The window closed by the player ends the session before anything plays; a session that ended
// of itself (the game quit) still shows its last frame. Either way it is stopped once, its code
// handed on once, and later frames do nothing.
TEST(FramePacing, TheSessionEndsOnceWithItsCode) {
  struct Case {
    const char* name;
    bool closed, over;
    std::vector<std::string> last_frame;
  } cases[] = {
      {"closed by the player", true, false, {"input"}},
      {"ended of itself", false, true, {"input", "play 1", "draw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(hl::Pacing::real_time);
    ASSERT_TRUE(rig.frames.frame(0.0));
    rig.notes.open = !c.closed;
    rig.notes.over = c.over;
    rig.notes.calls.clear();
    EXPECT_FALSE(rig.frames.frame(kTick));
    EXPECT_EQ(rig.notes.calls, c.last_frame);
    rig.notes.calls.clear();
    EXPECT_FALSE(rig.frames.frame(2 * kTick));
    EXPECT_TRUE(rig.notes.calls.empty());
    EXPECT_EQ(rig.notes.stops, 1);
    EXPECT_EQ(rig.endings, 1);
    EXPECT_EQ(rig.code, 7);
  }
}

}  // namespace
