#include "core/localai/LocalAIInstallLock.h"

#include <utility>

namespace mivora {

LocalAIInstallLock::Hold::Hold(Hold&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)) {}

LocalAIInstallLock::Hold::~Hold() {
  if (lock_ != nullptr) lock_->release();
}

std::optional<LocalAIInstallLock::Hold> LocalAIInstallLock::acquire(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!released_.wait(lock, stop, [this] { return !held_; })) return std::nullopt;
  held_ = true;
  return Hold(this);
}

bool LocalAIInstallLock::isHeld() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void LocalAIInstallLock::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

}  // namespace mivora
