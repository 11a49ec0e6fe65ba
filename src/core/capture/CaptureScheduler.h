#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/runtime/MainLoop.h"

namespace mivora {

// Runs a capture action on the main thread at a fixed interval, and tells work begun under a
// schedule whether that schedule is still the current one: every stop (and so every start)
// advances the generation. A tick does not wait for an earlier action to finish and does not
// look at the generation; actions guard themselves. Main thread only.
class CaptureScheduler {
 public:
  using Generation = std::uint64_t;

  explicit CaptureScheduler(MainLoop& mainLoop) : mainLoop_(mainLoop) {}
  ~CaptureScheduler() { stop(); }
  CaptureScheduler(const CaptureScheduler&) = delete;
  CaptureScheduler& operator=(const CaptureScheduler&) = delete;

  // Ends any running schedule (as `stop`), then runs the action every interval; with
  // `immediate`, also once before returning.
  void start(std::chrono::milliseconds interval, bool immediate, std::function<void()> action);
  // Advances the generation and ends the schedule, if one runs.
  void stop();

  Generation currentGeneration() const { return generation_; }
  bool isCurrent(Generation generation) const { return generation == generation_; }

 private:
  MainLoop& mainLoop_;
  std::optional<MainLoop::TimerId> timer_;
  Generation generation_ = 0;
};

}  // namespace mivora
