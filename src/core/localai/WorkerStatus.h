#pragma once

#include <cstdint>

namespace mivora {

// What the worker reports about itself.
struct WorkerStatus {
  // The worker process exists and runs.
  bool isRunning = false;
  // A model is loaded in it.
  bool isModelLoaded = false;
  // Its own report of its memory use; 0 when it gave none.
  std::int64_t memoryBytes = 0;
  // It answers without a usable model.
  bool isFallback = false;

  friend bool operator==(const WorkerStatus&, const WorkerStatus&) = default;
};

}  // namespace mivora
