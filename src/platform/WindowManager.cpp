#include "platform/WindowManager.h"

#include <mutex>

#include "platform/linux/NullWindowManager.h"
#include "platform/linux/X11WindowManager.h"

namespace mivora {
namespace {

std::shared_ptr<WindowManager> systemWindowManager() {
  if (auto x11 = X11WindowManager::connect()) return x11;
  return std::make_shared<NullWindowManager>();
}

std::mutex serviceMutex;
std::shared_ptr<WindowManager>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<WindowManager> service = systemWindowManager();
  return service;
}

}  // namespace

std::shared_ptr<WindowManager> WindowManager::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void WindowManager::setShared(std::shared_ptr<WindowManager> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : systemWindowManager();
}

}  // namespace mivora
