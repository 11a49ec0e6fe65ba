#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mivora {

// The threads the storage judge's attempts run on: a few kept for it, each handed the next
// work in turn. A new one is started only when every one is busy (one left waiting on storage
// stays busy until its work returns, so it is replaced), at most `kMostThreads` (work beyond
// them is refused: storage that never answers holds at most that many), and one idle for
// `kIdleLife` ends. A worker counts itself free before it tells that its work ended, so the next
// attempt finds it free. Any thread.
class StorageWorkers : public std::enable_shared_from_this<StorageWorkers> {
 public:
  static constexpr auto kIdleLife = std::chrono::seconds(10);
  static constexpr std::size_t kMostThreads = 16;

  struct Job {
    std::function<void()> work;
    std::function<void()> ended;  // told once the worker is free again
  };

  // Runs `job` on a free worker, a new one when none is free; here when no thread is to be had.
  // Whether it runs: not when `kMostThreads` are busy (neither of its functions is called).
  bool run(Job job);
  // Lets the idle workers end.
  void close();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Job> queue_;     // guarded by mutex_
  std::size_t threads_ = 0;   // guarded by mutex_; started and not ended
  std::size_t busy_ = 0;      // guarded by mutex_; running a work
  bool closing_ = false;      // guarded by mutex_
};

}  // namespace mivora
