#include "platform/linux/StorageWorkers.h"

#include <system_error>
#include <thread>
#include <utility>

namespace mivora {

void StorageWorkers::run(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (threads_ - busy_ >= queue_.size()) {
      woken_.notify_one();
      return;
    }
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
      if (queue_.empty()) return;  // a free thread took it meanwhile
      here = std::move(queue_.back());
      queue_.pop_back();
    }
    here.work();
    here.ended();
  }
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
