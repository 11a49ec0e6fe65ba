#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/runtime/MainLoop.h"

namespace mivora {

class ManualClock;

// A main loop whose time moves only when the test says so. Posted tasks wait for
// `runPending()`; delayed tasks and timers fire from `advance()`, in due order, with the
// loop's time (and an attached clock) set to the moment each one is due.
class ManualMainLoop final : public MainLoop {
 public:
  explicit ManualMainLoop(ManualClock* clock = nullptr) : clock_(clock) {}
  ~ManualMainLoop() override;

  void post(Task task) override;
  void postAfter(std::chrono::milliseconds delay, Task task) override;
  TimerId startRepeatingTimer(std::chrono::milliseconds interval, Task task) override;
  void cancelTimer(TimerId id) override;

  // Runs every task that is due now, including those that due tasks post. Returns how many ran.
  int runPending();
  // Moves time forward by `duration`, running everything that falls due on the way.
  int advance(std::chrono::milliseconds duration);

  std::chrono::milliseconds elapsed() const;

 private:
  struct Entry {
    Task task;
    std::optional<std::chrono::milliseconds> repeatInterval;
    TimerId timer = 0;
  };
  using Key = std::pair<std::chrono::milliseconds, std::uint64_t>;  // due time, sequence

  std::optional<std::pair<Key, Entry>> takeDue(std::chrono::milliseconds until);
  void schedule(std::chrono::milliseconds due, Entry entry);
  void moveTo(std::chrono::milliseconds time);

  ManualClock* clock_;
  mutable std::mutex mutex_;
  std::chrono::milliseconds now_{0};  // guarded by mutex_
  std::uint64_t sequence_ = 0;        // guarded by mutex_
  TimerId nextTimer_ = 1;             // guarded by mutex_
  std::map<Key, Entry> queue_;        // guarded by mutex_
};

}  // namespace mivora
