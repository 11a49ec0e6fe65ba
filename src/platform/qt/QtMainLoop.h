#pragma once

#include <QObject>

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "core/runtime/MainLoop.h"

class QTimer;

namespace mivora {

// The main thread as Qt's event loop: tasks are queued to an object that lives on the thread
// that made the loop, so `post` and `postAfter` are safe from any thread.
//
// Posted tasks wait in a queue of our own under a std::mutex, and Qt's event only says "run the
// next one": the hand-over of each task is then ordered by a lock the race checker sees, where
// Qt's own event queue is locked inside Qt.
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
  // Receives the "run the next task" events on the loop's thread.
  class TaskReceiver final : public QObject {
   public:
    explicit TaskReceiver(QtMainLoop& loop) : loop_(loop) {}

   protected:
    void customEvent(QEvent* event) override;

   private:
    QtMainLoop& loop_;
  };

  void runNextPending();

  QObject context_;
  std::mutex pendingMutex_;
  std::deque<Task> pending_;
  TaskReceiver receiver_{*this};
  std::atomic<TimerId> nextTimerId_{1};
  std::unordered_map<TimerId, QTimer*> timers_;
};

}  // namespace mivora
