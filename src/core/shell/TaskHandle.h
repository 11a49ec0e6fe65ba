#pragma once

#include <stop_token>

namespace mivora {

// A piece of the launcher's running work that a newer one supersedes. Cancelling only marks
// it; the work notices at its next stale test.
struct TaskHandle {
  std::stop_source stop;
  void cancel() { stop.request_stop(); }
  bool isCancelled() const { return stop.stop_requested(); }
};

}  // namespace mivora
