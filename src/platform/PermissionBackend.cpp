#include "platform/PermissionBackend.h"

#include <mutex>

#include "platform/linux/LinuxPermissionBackend.h"

namespace mivora {
namespace {

std::mutex backendMutex;
std::shared_ptr<PermissionBackend>& installedBackend() {  // guarded by backendMutex
  static std::shared_ptr<PermissionBackend> backend = std::make_shared<LinuxPermissionBackend>();
  return backend;
}

}  // namespace

std::shared_ptr<PermissionBackend> PermissionBackend::shared() {
  std::lock_guard lock(backendMutex);
  return installedBackend();
}

void PermissionBackend::setShared(std::shared_ptr<PermissionBackend> backend) {
  std::lock_guard lock(backendMutex);
  installedBackend() = backend ? std::move(backend) : std::make_shared<LinuxPermissionBackend>();
}

}  // namespace mivora
