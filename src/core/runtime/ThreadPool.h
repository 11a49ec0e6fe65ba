#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mivora {

// The shared pool for background work and fan-out. It grows instead of queueing: a task
// submitted while no worker is idle gets a new worker (up to `maxWorkers`), so every task
// of a fan-out starts at once even on a two-core machine, and a task that waits for
// tasks it submitted can never starve them.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t maxWorkers = kDefaultMaxWorkers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Any thread. The task runs on a worker; an exception it throws is swallowed.
  void submit(std::function<void()> task);

  std::size_t workerCount() const;
  std::size_t idleWorkerCount() const;

  // The process-wide pool, created on first use.
  static ThreadPool& shared();

  static constexpr std::size_t kDefaultMaxWorkers = 256;

 private:
  void workerLoop();

  const std::size_t maxWorkers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  std::vector<std::thread> workers_;         // guarded by mutex_
  std::size_t idleWorkers_ = 0;              // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
};

}  // namespace mivora
