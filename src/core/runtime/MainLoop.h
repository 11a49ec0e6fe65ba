#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace mivora {

// The main thread, as core code sees it. The application backs it with Qt's event loop;
// tests use `ManualMainLoop`. Tasks run one at a time on the main thread, in the order
// they become due.
class MainLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~MainLoop() = default;

  // Any thread: runs the task on the main thread as soon as possible.
  virtual void post(Task task) = 0;
  // Any thread: runs the task on the main thread once the delay has passed.
  virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;
  // Main thread: runs the task every interval until the timer is cancelled.
  virtual TimerId startRepeatingTimer(std::chrono::milliseconds interval, Task task) = 0;
  // Main thread: stops a repeating timer; an unknown or stopped id is ignored.
  virtual void cancelTimer(TimerId id) = 0;
};

}  // namespace mivora
