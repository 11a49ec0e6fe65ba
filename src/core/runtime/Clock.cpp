#include "core/runtime/Clock.h"

#include <mutex>

namespace mivora {
namespace {

std::mutex clockMutex;
std::shared_ptr<const Clock>& installedClock() {  // guarded by clockMutex
  static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace

std::shared_ptr<const Clock> Clock::shared() {
  std::lock_guard lock(clockMutex);
  return installedClock();
}

void Clock::setShared(std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(clockMutex);
  installedClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace mivora
