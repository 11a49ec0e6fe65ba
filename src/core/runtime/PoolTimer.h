#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/runtime/ThreadPool.h"

namespace mivora {

// Hands tasks to a thread pool once their delay has passed. One timer thread of its own only
// waits for the next due time; no task runs on it, and no pool worker is held while a task
// waits. Any thread.
class PoolTimer {
 public:
  explicit PoolTimer(ThreadPool& pool);
  // Stops the timer thread; tasks not yet due are dropped.
  ~PoolTimer();
  PoolTimer(const PoolTimer&) = delete;
  PoolTimer& operator=(const PoolTimer&) = delete;

  // Submits the task to the pool once `delay` has passed; at once for no delay. Tasks due at
  // the same time are submitted in the order they came.
  void submitAfter(std::chrono::milliseconds delay, std::function<void()> task);

  // The timer over `ThreadPool::shared()`, created on first use.
  static PoolTimer& shared();

 private:
  using Due = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;

  void run();

  ThreadPool& pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Due, std::function<void()>> waiting_;  // guarded by mutex_; soonest first
  std::uint64_t submitted_ = 0;                   // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::thread thread_;                            // guarded by mutex_; started by the first delay
};

}  // namespace mivora
