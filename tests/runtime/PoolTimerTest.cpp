#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/runtime/PoolTimer.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

// Long enough never to come due while a test runs.
constexpr std::chrono::milliseconds kNeverDue = 1h;

TEST(PoolTimerTest, aWaitingTaskHoldsNoPoolWorkerAndIsDroppedWithTheTimer) {
  ThreadPool pool;
  std::atomic<bool> ran = false;
  {
    PoolTimer timer(pool);
    timer.submitAfter(kNeverDue, [&ran] { ran = true; });
    EXPECT_EQ(pool.workerCount(), 0u);
  }
  EXPECT_FALSE(ran);
}

TEST(PoolTimerTest, aDueTaskRunsOnThePoolsWorker) {
  ThreadPool pool(/*maxWorkers=*/1);
  std::promise<std::thread::id> worker;
  pool.submit([&worker] { worker.set_value(std::this_thread::get_id()); });
  const std::thread::id workerId = worker.get_future().get();

  PoolTimer timer(pool);
  for (const std::chrono::milliseconds delay : {0ms, 1ms}) {
    std::promise<std::thread::id> ranOn;
    timer.submitAfter(delay, [&ranOn] { ranOn.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(ranOn.get_future().get(), workerId) << delay.count() << " ms";
  }
}

TEST(PoolTimerTest, aSoonerTaskIsNotHeldBackByALaterOne) {
  ThreadPool pool;
  PoolTimer timer(pool);
  std::atomic<bool> laterRan = false;
  std::promise<void> soonerRan;
  timer.submitAfter(kNeverDue, [&laterRan] { laterRan = true; });
  timer.submitAfter(1ms, [&soonerRan] { soonerRan.set_value(); });
  soonerRan.get_future().wait();
  EXPECT_FALSE(laterRan);
}

}  // namespace
}  // namespace mivora
