#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace mivora {

// A mutex that a caller waits for only as long as it may: until it is stopped or its deadline
// passes. One holder that stalls then costs a later caller its wait, never an endless queue.
// Meets the standard's Lockable, so `std::lock_guard` and `std::unique_lock` take it. Any
// thread.
class StoppableMutex {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // No deadline: wait until the mutex is free or the caller is stopped.
  static constexpr Deadline kNoDeadline = Deadline::max();

  StoppableMutex() = default;
  StoppableMutex(const StoppableMutex&) = delete;
  StoppableMutex& operator=(const StoppableMutex&) = delete;

  void lock() {
    std::unique_lock guard(mutex_);
    freed_.wait(guard, [this] { return !held_; });
    held_ = true;
  }

  bool try_lock() {
    std::lock_guard guard(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      held_ = false;
    }
    // Every waiter: one that was woken and then stopped would not pass the turn on.
    freed_.notify_all();
  }

  // Takes the mutex, unless `stop` is requested or `deadline` passes first; true when taken.
  bool lockUntil(std::stop_token stop, Deadline deadline) {
    std::unique_lock guard(mutex_);
    const auto free = [this] { return !held_; };
    const bool taken = deadline == kNoDeadline ? freed_.wait(guard, stop, free)
                                               : freed_.wait_until(guard, stop, deadline, free);
    if (taken) held_ = true;
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any freed_;
  bool held_ = false;  // guarded by mutex_
};

}  // namespace mivora
