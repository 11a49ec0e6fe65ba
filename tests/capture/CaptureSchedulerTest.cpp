#include <gtest/gtest.h>

#include "core/capture/CaptureScheduler.h"
#include "core/runtime/ManualMainLoop.h"

namespace mivora {
namespace {

using std::chrono::seconds;

TEST(CaptureScheduler, immediateRunsAtOnceThenEveryInterval) {
  for (const bool immediate : {true, false}) {
    ManualMainLoop loop;
    CaptureScheduler scheduler(loop);
    int runs = 0;
    scheduler.start(seconds(10), immediate, [&] { ++runs; });
    EXPECT_EQ(runs, immediate ? 1 : 0);
    loop.advance(seconds(9));
    EXPECT_EQ(runs, immediate ? 1 : 0);
    loop.advance(seconds(11));
    EXPECT_EQ(runs, immediate ? 3 : 2);
    scheduler.stop();
    loop.advance(seconds(30));
    EXPECT_EQ(runs, immediate ? 3 : 2);
  }
}

TEST(CaptureScheduler, everyStopAdvancesTheGenerationAndStartStopsFirst) {
  ManualMainLoop loop;
  CaptureScheduler scheduler(loop);
  const auto before = scheduler.currentGeneration();
  EXPECT_TRUE(scheduler.isCurrent(before));
  scheduler.stop();
  scheduler.stop();
  EXPECT_EQ(scheduler.currentGeneration(), before + 2);
  EXPECT_FALSE(scheduler.isCurrent(before));

  int first = 0;
  int second = 0;
  scheduler.start(seconds(1), false, [&] { ++first; });
  scheduler.start(seconds(1), false, [&] { ++second; });
  EXPECT_EQ(scheduler.currentGeneration(), before + 4);
  loop.advance(seconds(3));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 3);
}

}  // namespace
}  // namespace mivora
