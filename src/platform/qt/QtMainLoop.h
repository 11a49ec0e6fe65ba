#pragma once

#include <QObject>

#include <atomic>
#include <unordered_map>

#include "core/runtime/MainLoop.h"

class QTimer;

namespace mivora {

// The main thread as Qt's event loop: tasks are queued to an object that lives on the thread
// that made the loop, so `post` and `postAfter` are safe from any thread.
class QtMainLoop final : public MainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop() override;

  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  void post(Task task) override;
  void postAfter(std::chrono::milliseconds delay, Task task) override;
  TimerId startRepeatingTimer(std::chrono::milliseconds interval, Task task) override;
  void cancelTimer(TimerId id) override;

 private:
  QObject context_;
  std::atomic<TimerId> nextTimerId_{1};
  std::unordered_map<TimerId, QTimer*> timers_;
};

}  // namespace mivora
