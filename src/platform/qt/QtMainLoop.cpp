#include "platform/qt/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace mivora {

QtMainLoop::QtMainLoop() = default;

// The timers are children of the context object and go with it.
QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(Task task) {
  {
    const std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(task));
  }
  QCoreApplication::postEvent(&receiver_, new QEvent(QEvent::User));
}

void QtMainLoop::TaskReceiver::customEvent(QEvent* /*event*/) { loop_.runNextPending(); }

// One task per event, as each post sent one event: other events still interleave with a long
// run of posted tasks.
void QtMainLoop::runNextPending() {
  Task task;
  {
    const std::lock_guard lock(pendingMutex_);
    if (pending_.empty()) return;
    task = std::move(pending_.front());
    pending_.pop_front();
  }
  task();
}

void QtMainLoop::postAfter(std::chrono::milliseconds delay, Task task) {
  // A timer fires only on a thread with an event loop, so it is started on the main thread.
  post([this, delay, task = std::move(task)]() mutable {
    QTimer::singleShot(delay, &context_, std::move(task));
  });
}

MainLoop::TimerId QtMainLoop::startRepeatingTimer(std::chrono::milliseconds interval,
                                                  Task task) {
  const TimerId id = nextTimerId_++;
  auto* timer = new QTimer(&context_);
  timer->setInterval(interval);
  QObject::connect(timer, &QTimer::timeout, &context_, std::move(task));
  timer->start();
  timers_.emplace(id, timer);
  return id;
}

void QtMainLoop::cancelTimer(TimerId id) {
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  found->second->stop();
  found->second->deleteLater();
  timers_.erase(found);
}

}  // namespace mivora
