#include <gtest/gtest.h>

#include <memory>

#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainLoop, postedTasksWaitForRunPendingAndRunInOrder) {
  ManualMainLoop loop;
  std::vector<int> ran;
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] { ran.push_back(3); });
  });
  loop.post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.runPending(), 3);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainLoop, delayedTasksAndTimersFireInDueOrderAsTimeAdvances) {
  ManualClock clock(Date(std::chrono::seconds(1000)));
  ManualMainLoop loop(&clock);
  std::vector<std::string> events;
  loop.postAfter(250ms, [&] { events.push_back("delayed@" + std::to_string(loop.elapsed().count())); });
  const auto timer = loop.startRepeatingTimer(100ms, [&] {
    events.push_back("tick@" + std::to_string(loop.elapsed().count()));
  });

  loop.advance(99ms);
  EXPECT_TRUE(events.empty());
  loop.advance(231ms);  // now at 330 ms
  EXPECT_EQ(events, (std::vector<std::string>{"tick@100", "tick@200", "delayed@250", "tick@300"}));
  EXPECT_EQ(clock.now(), Date(std::chrono::seconds(1000)) + 330ms);

  loop.cancelTimer(timer);
  loop.advance(1s);
  EXPECT_EQ(events.size(), 4u);
}

TEST(ManualMainLoop, aTimerMayCancelItself) {
  ManualMainLoop loop;
  int ticks = 0;
  MainLoop::TimerId timer = 0;
  timer = loop.startRepeatingTimer(10ms, [&] {
    if (++ticks == 3) loop.cancelTimer(timer);
  });
  loop.advance(1s);
  EXPECT_EQ(ticks, 3);
}

// What a task holds may post to the loop as it is released, as a hold on background work does.
struct PostsWhenReleased {
  MainLoop& loop;
  int& released;
  int depth;
  ~PostsWhenReleased() {
    ++released;
    if (depth > 0) {
      auto next = std::make_shared<PostsWhenReleased>(loop, released, depth - 1);
      loop.postAfter(1s, [next] {});
    }
  }
};

TEST(ManualMainLoop, tasksLeftUnrunAreReleasedWhenTheLoopGoesEvenIfReleasingPostsMore) {
  int released = 0;
  {
    ManualMainLoop loop;
    for (int i = 0; i < 8; ++i) {
      auto hold = std::make_shared<PostsWhenReleased>(loop, released, 2);
      loop.postAfter(std::chrono::milliseconds(i), [hold] {});
    }
  }
  EXPECT_EQ(released, 8 * 3);
}

TEST(Clock, sharedClockCanBeReplacedAndRestored) {
  auto manual = std::make_shared<ManualClock>(Date(std::chrono::hours(24)));
  Clock::setShared(manual);
  EXPECT_EQ(Clock::shared()->now(), Date(std::chrono::hours(24)));
  manual->advance(5min);
  EXPECT_EQ(Clock::shared()->now(), Date(std::chrono::hours(24) + 5min));
  Clock::setShared(nullptr);
  EXPECT_GT(Clock::shared()->now(), Date(std::chrono::hours(24 * 365 * 50)));
}

}  // namespace
}  // namespace mivora
