#pragma once

#include <functional>
#include <memory>

namespace mivora {

// A request to end the program by signal (SIGTERM from a session or service manager, SIGINT
// from a terminal) handed to the Qt event loop, so that the program ends as when the user quits
// (its stores left tidy) instead of being killed on the spot. A second such signal ends it at
// once, as without this. Needs a Qt application; main thread only; at most one.
class QtTerminationSignal {
 public:
  // `onRequest` runs on the main thread when the first signal arrives.
  explicit QtTerminationSignal(std::function<void()> onRequest);
  ~QtTerminationSignal();
  QtTerminationSignal(const QtTerminationSignal&) = delete;
  QtTerminationSignal& operator=(const QtTerminationSignal&) = delete;

 private:
  class Notifier;
  std::unique_ptr<Notifier> notifier_;  // null when no pipe could be made
};

}  // namespace mivora
