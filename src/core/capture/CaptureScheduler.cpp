#include "core/capture/CaptureScheduler.h"

namespace mivora {

void CaptureScheduler::start(std::chrono::milliseconds interval, bool immediate,
                             std::function<void()> action) {
  stop();
  timer_ = mainLoop_.startRepeatingTimer(interval, action);
  if (immediate) action();
}

void CaptureScheduler::stop() {
  ++generation_;
  if (timer_) mainLoop_.cancelTimer(*timer_);
  timer_.reset();
}

}  // namespace mivora
