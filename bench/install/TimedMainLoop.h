#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "core/runtime/ManualMainLoop.h"

namespace mivora::bench {

// A manual main loop that times each task it runs, and each call made on the main thread
// through `measure`, keeping the longest: how long the main thread was held at one time.
// Pumped by its owner on the main thread.
class TimedMainLoop final : public MainLoop {
 public:
  using Duration = std::chrono::steady_clock::duration;

  void post(Task task) override { inner_.post(timed(std::move(task))); }
  void postAfter(std::chrono::milliseconds delay, Task task) override {
    inner_.postAfter(delay, timed(std::move(task)));
  }
  TimerId startRepeatingTimer(std::chrono::milliseconds interval, Task task) override {
    return inner_.startRepeatingTimer(interval, timed(std::move(task)));
  }
  void cancelTimer(TimerId id) override { inner_.cancelTimer(id); }

  int runPending() { return inner_.runPending(); }

  template <class Call>
  void measure(Call&& call) {
    const auto started = std::chrono::steady_clock::now();
    std::forward<Call>(call)();
    note(std::chrono::steady_clock::now() - started);
  }

  Duration longest() const { return longest_; }
  int tasks() const { return tasks_; }
  // Called with each task's time after it ran.
  void setOnTask(std::function<void(Duration)> onTask) { onTask_ = std::move(onTask); }

 private:
  Task timed(Task task) {
    return [this, task = std::move(task)] { measure(task); };
  }
  void note(Duration took) {
    ++tasks_;
    if (took > longest_) longest_ = took;
    if (onTask_) onTask_(took);
  }

  ManualMainLoop inner_;
  Duration longest_{};
  int tasks_ = 0;
  std::function<void(Duration)> onTask_;
};

}  // namespace mivora::bench
