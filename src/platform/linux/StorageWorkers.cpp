#include "platform/linux/StorageWorkers.h"

#include <system_error>
#include <thread>
#include <utility>

namespace mivora {

bool StorageWorkers::run(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (threads_ - busy_ > queue_.size()) {
      queue_.push_back(std::move(job));
      woken_.notify_one();
      return true;
    }
    if (threads_ >= kMostThreads) return false;
    queue_.push_back(std::move(job));
    ++threads_;
  }
  try {
    std::thread([self = shared_from_this()] { self->serve(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, where its wait cannot be abandoned.
    Job here;
    {
      std::lock_guard lock(mutex_);
      --threads_;
      if (queue_.empty()) return true;  // a free thread took it meanwhile
      here = std::move(queue_.back());
      queue_.pop_back();
    }
    here.work();
    here.ended();
  }
  return true;
}

void StorageWorkers::close() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  woken_.notify_all();
}

void StorageWorkers::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      const bool woken = !closing_ && woken_.wait_for(lock, kIdleLife, [&] {
        return !queue_.empty() || closing_;
      });
      if (!woken || queue_.empty()) {
        --threads_;
        return;
      }
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    job.work();
    job.work = nullptr;  // what it owns goes before the work is told ended
    lock.lock();
    --busy_;
    lock.unlock();
    job.ended();
    job.ended = nullptr;
    lock.lock();
  }
}

}  // namespace mivora
