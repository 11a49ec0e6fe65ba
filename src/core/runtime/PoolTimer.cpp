#include "core/runtime/PoolTimer.h"

namespace mivora {

PoolTimer::PoolTimer(ThreadPool& pool) : pool_(pool) {}

PoolTimer::~PoolTimer() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  changed_.notify_all();
  if (thread.joinable()) thread.join();
}

// Made after the shared pool, so it is torn down before the pool it submits to.
PoolTimer& PoolTimer::shared() {
  static PoolTimer timer(ThreadPool::shared());
  return timer;
}

void PoolTimer::submitAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  if (delay <= std::chrono::milliseconds::zero()) {
    pool_.submit(std::move(task));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    waiting_.emplace(Due{std::chrono::steady_clock::now() + delay, submitted_++}, std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void PoolTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto soonest = waiting_.begin();
    if (std::chrono::steady_clock::now() < soonest->first.first) {
      changed_.wait_until(lock, soonest->first.first);
      continue;  // woken early by a sooner task, by stopping, or spuriously
    }
    std::function<void()> task = std::move(soonest->second);
    waiting_.erase(soonest);
    lock.unlock();
    pool_.submit(std::move(task));
    lock.lock();
  }
}

}  // namespace mivora
