#include "core/runtime/ThreadPool.h"

#include "core/runtime/FailureReport.h"

namespace mivora {

ThreadPool::ThreadPool(std::size_t maxWorkers) : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers) {}

ThreadPool::~ThreadPool() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  wake_.notify_all();
  for (auto& worker : workers) worker.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (tasks_.size() > idleWorkers_ && workers_.size() < maxWorkers_) {
      workers_.emplace_back([this] { workerLoop(); });
    }
  }
  wake_.notify_one();
}

std::size_t ThreadPool::workerCount() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

std::size_t ThreadPool::idleWorkerCount() const {
  std::lock_guard lock(mutex_);
  return idleWorkers_;
}

ThreadPool& ThreadPool::shared() {
  static ThreadPool pool;
  return pool;
}

void ThreadPool::workerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idleWorkers_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idleWorkers_;
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // Background tasks report failures through their own results; one that throws instead
      // is only counted.
      FailureReport::shared().note("thread pool", "a task threw");
    }
    lock.lock();
  }
}

}  // namespace mivora
