#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/FileEventSource.h"

namespace mivora {

// Events pushed by the test, handed to the waiting thread one push per wait, in push order.
class FakeFileEventSource final : public FileEventSource {
 public:
  FileEvents wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return stopped_ || woken_ || !queued_.empty(); };
    waiting_ = true;
    changed_.notify_all();
    if (timeout) {
      changed_.wait_for(lock, *timeout, ready);
    } else {
      changed_.wait(lock, ready);
    }
    waiting_ = false;
    woken_ = false;
    if (stopped_ || queued_.empty()) return {};
    FileEvents events = std::move(queued_.front());
    queued_.pop_front();
    return events;
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }

  // Test thread.
  void push(std::vector<std::string> paths) { push(FileEvents{.paths = std::move(paths)}); }
  void pushOverflow() { push(FileEvents{.overflowed = true}); }
  void push(FileEvents events) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(events));
    changed_.notify_all();
  }

  // Test thread: returns once the waiting thread has taken every push and waits again, so it
  // has dealt with all of them.
  void waitUntilTaken() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || (queued_.empty() && waiting_); });
  }

  bool isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FileEvents> queued_;  // guarded by mutex_
  bool stopped_ = false;           // guarded by mutex_
  bool waiting_ = false;           // guarded by mutex_
  bool woken_ = false;             // guarded by mutex_
};

}  // namespace mivora
