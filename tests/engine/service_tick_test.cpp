// Service ticks: each is held by its connection and goes when that is dropped, from anywhere,
// even from inside a tick; a failing tick is logged like a failing posted callback and the frame
// goes on; and the connection and the engine may go in either order.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/log.h"
#include "hl/tick_connection.h"
#include "support/engine_fixture.h"

namespace hl {
namespace {

class ServiceTickTest : public test::EngineTest {
 protected:
  // A tick that notes its name in `ran` each time it runs.
  TickConnection note(const std::string& name) {
    return engine_->add_service_tick([this, name](double) { ran.push_back(name); });
  }
  std::vector<std::string> ran;
};

TEST_F(ServiceTickTest, RunsInOrderEveryFrameUntilItsConnectionIsDropped) {
  TickConnection a = note("a");
  auto b = std::make_unique<TickConnection>(note("b"));
  TickConnection c = note("c");
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(b->connected());
  b.reset();
  ran.clear();
  frames(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "c", "a", "c"}));
}

TEST_F(ServiceTickTest, MovingAConnectionMovesTheTickAndAssigningOverOneRemovesIt) {
  TickConnection a = note("a");
  TickConnection moved = std::move(a);
  EXPECT_FALSE(a.connected());  // NOLINT(bugprone-use-after-move): a moved-from one holds nothing
  EXPECT_TRUE(moved.connected());
  a.disconnect();  // removes nothing: the tick is `moved`'s now
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
  moved = note("b");  // "a" goes
  ran.clear();
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
}

// Dropping a connection from inside a tick, its own or another's, before or after the other
// has run in this frame.
TEST_F(ServiceTickTest, DroppedFromInsideATickTheTickFinishesAndLaterOnesOfTheFrameDoNotRun) {
  struct Case {
    const char* what;
    int dropper;  // which of the three ticks drops
    int dropped;  // whose connection it drops
    std::vector<std::string> first_frame;
    std::vector<std::string> second_frame;
  };
  const std::vector<Case> cases = {
      {"its own", 1, 1, {"0", "1 before", "1 after", "2"}, {"0", "2"}},
      {"a later one", 0, 2, {"0 before", "0 after", "1"}, {"0 before", "0 after", "1"}},
      {"an earlier one", 2, 0, {"0", "1", "2 before", "2 after"}, {"1", "2 before", "2 after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ran.clear();
    std::vector<TickConnection> ticks(3);
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::to_string(i);
      if (i != c.dropper) {
        ticks[i] = note(name);
        continue;
      }
      ticks[i] = engine_->add_service_tick([this, name, &ticks, dropped = c.dropped](double) {
        ran.push_back(name + " before");
        ticks[dropped].disconnect();
        ran.push_back(name + " after");  // what it captured is still there
      });
    }
    frames(1);
    EXPECT_EQ(ran, c.first_frame);
    ran.clear();
    frames(1);
    EXPECT_EQ(ran, c.second_frame);
  }
}

// The function of a tick removed during the pass is destroyed after it, and what it held may
// drop another connection as it goes.
TEST_F(ServiceTickTest, ATickWhoseCapturesHoldAConnectionCanRemoveItself) {
  TickConnection other = note("other");
  auto held = std::make_shared<TickConnection>(note("held"));
  TickConnection self;
  self = engine_->add_service_tick([this, held, &self](double) {
    ran.push_back("self");
    self.disconnect();
  });
  held.reset();  // only the tick's captures hold it now
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"other", "held", "self"}));
  ran.clear();
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"other"}));  // "held" went with the tick's captures
}

TEST_F(ServiceTickTest, ATickAddedByATickFirstRunsInTheNextFrame) {
  TickConnection added;
  TickConnection adder = engine_->add_service_tick([this, &added](double) {
    ran.push_back("adder");
    if (!added.connected()) added = note("added");
  });
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"adder"}));
  EXPECT_TRUE(added.connected());
  ran.clear();
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"adder", "added"}));
}

TEST_F(ServiceTickTest, AFailingTickIsLoggedAndTheOtherTicksAndFramesGoOn) {
  TickConnection a = note("a");
  TickConnection failing = engine_->add_service_tick([](double) { throw std::runtime_error("sensor gone"); });
  TickConnection c = note("c");
  engine_->post([] { throw std::runtime_error("late answer"); });
  const std::int64_t frame = engine_->frame_count();
  frames(2);
  EXPECT_EQ(engine_->frame_count(), frame + 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "c", "a", "c"}));
  // Both frames' failures of the tick, and the callback's, each logged and counted once.
  EXPECT_EQ(Log::fault_count(Fault::service_callback), 3u);
  EXPECT_EQ(Log::fault_count(), 3u);
  EXPECT_TRUE(Log::contains("service tick failed: sensor gone"));
  EXPECT_TRUE(Log::contains("service callback failed: late answer"));
}

TEST_F(ServiceTickTest, TheConnectionAndTheEngineMayGoInEitherOrder) {
  int runs = 0;
  // The connection first: the engine runs and goes without the tick.
  {
    TickConnection t = engine_->add_service_tick([&runs](double) { ++runs; });
    frames(1);
  }
  frames(1);
  EXPECT_EQ(runs, 1);
  // The engine first: the connection outlives it and then removes nothing.
  TickConnection outliving = engine_->add_service_tick([&runs](double) { ++runs; });
  frames(1);
  EXPECT_EQ(runs, 2);
  engine_.reset();
  EXPECT_FALSE(outliving.connected());
  outliving.disconnect();
  start_engine();  // a new engine knows nothing of the old one's ticks
  TickConnection fresh = engine_->add_service_tick([&runs](double) { runs += 10; });
  outliving = TickConnection();
  frames(1);
  EXPECT_EQ(runs, 12);
}

}  // namespace
}  // namespace hl
