#include "core/runtime/WorkStop.h"

#include <utility>

namespace mivora {
namespace {

thread_local std::shared_ptr<WorkStop> currentStop;

}  // namespace

void WorkStop::stop() {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  stopped_ = true;
  // Called under the lock: an ending that is being let go of waits for it, so `end` never runs
  // once its wait is over.
  if (ending_) ending_();
}

bool WorkStop::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

WorkStop::Ending::Ending(const std::shared_ptr<WorkStop>& stop, std::function<void()> end)
    : stop_(stop) {
  if (!stop_) {
    registered_ = true;
    return;
  }
  std::lock_guard lock(stop_->mutex_);
  if (stop_->stopped_) return;
  stop_->ending_ = std::move(end);
  registered_ = true;
}

WorkStop::Ending::~Ending() {
  if (!stop_ || !registered_) return;
  std::lock_guard lock(stop_->mutex_);
  stop_->ending_ = nullptr;
}

WorkStop::Scope::Scope(std::shared_ptr<WorkStop> stop)
    : previous_(std::exchange(currentStop, std::move(stop))) {}

WorkStop::Scope::~Scope() { currentStop = std::move(previous_); }

std::shared_ptr<WorkStop> WorkStop::current() { return currentStop; }

}  // namespace mivora
