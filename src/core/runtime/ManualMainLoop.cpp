#include "core/runtime/ManualMainLoop.h"

#include "core/runtime/Clock.h"

namespace mivora {

// Tasks left unrun are dropped before the loop goes, a batch at a time: a task may hold what
// posts to the loop when it is released.
ManualMainLoop::~ManualMainLoop() {
  for (;;) {
    std::map<Key, Entry> unrun;
    {
      std::lock_guard lock(mutex_);
      unrun.swap(queue_);
    }
    if (unrun.empty()) return;
  }
}

void ManualMainLoop::post(Task task) { postAfter(std::chrono::milliseconds(0), std::move(task)); }

void ManualMainLoop::postAfter(std::chrono::milliseconds delay, Task task) {
  std::lock_guard lock(mutex_);
  schedule(now_ + delay, Entry{std::move(task), std::nullopt, 0});
}

MainLoop::TimerId ManualMainLoop::startRepeatingTimer(std::chrono::milliseconds interval,
                                                      Task task) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextTimer_++;
  schedule(now_ + interval, Entry{std::move(task), interval, id});
  return id;
}

void ManualMainLoop::cancelTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [id](const auto& item) { return item.second.timer == id; });
}

int ManualMainLoop::runPending() { return advance(std::chrono::milliseconds(0)); }

int ManualMainLoop::advance(std::chrono::milliseconds duration) {
  std::chrono::milliseconds until;
  {
    std::lock_guard lock(mutex_);
    until = now_ + duration;
  }
  int ran = 0;
  while (auto due = takeDue(until)) {
    auto& [key, entry] = *due;
    moveTo(key.first);
    if (entry.repeatInterval) {
      std::lock_guard lock(mutex_);
      schedule(key.first + *entry.repeatInterval, entry);
    }
    entry.task();
    ++ran;
  }
  moveTo(until);
  return ran;
}

std::chrono::milliseconds ManualMainLoop::elapsed() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::optional<std::pair<ManualMainLoop::Key, ManualMainLoop::Entry>> ManualMainLoop::takeDue(
    std::chrono::milliseconds until) {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || queue_.begin()->first.first > until) return std::nullopt;
  auto node = queue_.extract(queue_.begin());
  return std::make_pair(node.key(), std::move(node.mapped()));
}

void ManualMainLoop::schedule(std::chrono::milliseconds due, Entry entry) {
  queue_.emplace(Key{due, sequence_++}, std::move(entry));
}

void ManualMainLoop::moveTo(std::chrono::milliseconds time) {
  std::chrono::milliseconds step;
  {
    std::lock_guard lock(mutex_);
    if (time <= now_) return;
    step = time - now_;
    now_ = time;
  }
  if (clock_) clock_->advance(step);
}

}  // namespace mivora
