#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/runtime/FanOut.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

TEST(FanOut, handsResultsOverInTheOrderTheJobsFinish) {
  ThreadPool pool;
  std::promise<void> releaseFirst;
  auto firstMayFinish = releaseFirst.get_future().share();
  std::vector<std::function<int()>> jobs = {
      [firstMayFinish] {
        firstMayFinish.wait();
        return 1;
      },
      [] { return 2; },
  };
  std::vector<int> order;
  fanOutAndWait<int>(pool, std::move(jobs), [&](int&& value) {
    order.push_back(value);
    if (value == 2) releaseFirst.set_value();
  });
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(FanOut, aJobThatThrowsContributesNothing) {
  ThreadPool pool;
  std::vector<std::function<int()>> jobs = {[]() -> int { throw std::runtime_error("no"); },
                                            [] { return 7; }};
  std::vector<int> results;
  fanOutAndWait<int>(pool, std::move(jobs), [&](int&& value) { results.push_back(value); });
  EXPECT_EQ(results, std::vector<int>{7});
}

TEST(FanOut, noJobsFinishesAtOnce) {
  ThreadPool pool;
  bool done = false;
  fanOut<int>(pool, {}, [](int&&) {}, [&done] { done = true; });
  EXPECT_TRUE(done);
}

// A fan-out started from inside pool jobs, whose children start fan-outs of their own, must
// finish even when the pool began with no idle worker: the pool grows instead of queueing.
TEST(FanOut, nestedWaitsOnPoolWorkersDoNotDeadlock) {
  ThreadPool pool(/*maxWorkers=*/64);
  std::atomic<int> leaves = 0;
  auto leaf = [&leaves] {
    ++leaves;
    return 1;
  };
  auto middle = [&pool, leaf] {
    std::vector<std::function<int()>> children(3, leaf);
    int sum = 0;
    fanOutAndWait<int>(pool, std::move(children), [&sum](int&& value) { sum += value; });
    return sum;
  };
  std::vector<std::function<int()>> top(4, middle);
  int total = 0;
  auto finished = std::async(std::launch::async, [&] {
    fanOutAndWait<int>(pool, std::move(top), [&total](int&& value) { total += value; });
  });
  ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(total, 12);
  EXPECT_EQ(leaves.load(), 12);
}

// A job still running at the deadline is left to end on its own: the wait returns with the
// others' results, and the late result never reaches `onResult`, whose captures are gone by then.
TEST(FanOut, aJobPastTheDeadlineIsLeftRunningAndItsResultDropped) {
  std::atomic<int> handedOver = 0;
  std::promise<void> release;
  {
    ThreadPool pool;
    auto mayFinish = release.get_future().share();
    std::vector<std::function<int()>> jobs = {[mayFinish] {
                                                mayFinish.wait();
                                                return 1;
                                              },
                                              [] { return 2; }};
    auto results = std::make_unique<std::vector<int>>();
    const std::size_t leftRunning = fanOutAndWaitUntil<int>(
        pool, std::move(jobs),
        [&results, &handedOver](int&& value) {
          results->push_back(value);
          ++handedOver;
        },
        std::chrono::steady_clock::now() + 2s);
    EXPECT_EQ(leftRunning, 1u);
    EXPECT_EQ(*results, std::vector<int>{2});
    results.reset();
    release.set_value();
  }  // the pool's end waits for the job left running
  EXPECT_EQ(handedOver.load(), 1);
}

TEST(ThreadPool, growsOnlyWhenNoWorkerIsIdle) {
  ThreadPool pool;
  for (int round = 0; round < 20; ++round) {
    std::promise<void> ran;
    pool.submit([&ran] { ran.set_value(); });
    ran.get_future().wait();
    while (pool.idleWorkerCount() < pool.workerCount()) std::this_thread::yield();
  }
  EXPECT_EQ(pool.workerCount(), 1u);
}

TEST(ThreadPool, runsQueuedTasksBeforeShuttingDown) {
  std::atomic<int> ran = 0;
  {
    ThreadPool pool(/*maxWorkers=*/1);
    for (int i = 0; i < 50; ++i) pool.submit([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace mivora
