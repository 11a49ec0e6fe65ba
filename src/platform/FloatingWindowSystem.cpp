#include "platform/FloatingWindowSystem.h"

#include <mutex>

#include "platform/linux/NullFloatingWindowSystem.h"
#include "platform/linux/X11FloatingWindowSystem.h"

namespace mivora {
namespace {

std::shared_ptr<FloatingWindowSystem> systemService() {
  if (auto x11 = X11FloatingWindowSystem::connect()) return x11;
  return std::make_shared<NullFloatingWindowSystem>();
}

std::mutex serviceMutex;
std::shared_ptr<FloatingWindowSystem>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FloatingWindowSystem> service;
  return service;
}

}  // namespace

std::shared_ptr<FloatingWindowSystem> FloatingWindowSystem::shared() {
  std::lock_guard lock(serviceMutex);
  auto& service = installedService();
  if (!service) service = systemService();
  return service;
}

void FloatingWindowSystem::setShared(std::shared_ptr<FloatingWindowSystem> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = std::move(service);
}

}  // namespace mivora
