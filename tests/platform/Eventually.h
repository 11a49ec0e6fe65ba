#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace mivora::platformtest {

// Waits for a condition that another process, the X server or GIO's file monitor brings about;
// false when it did not come within `patience`. Only correctness is tested, never speed: the patience is for a machine busy with other work.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration patience = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace mivora::platformtest
