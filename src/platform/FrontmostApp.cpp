#include "platform/FrontmostApp.h"

#include <mutex>

#include "platform/linux/WindowManagerFrontmostApp.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FrontmostApp>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FrontmostApp> service = std::make_shared<WindowManagerFrontmostApp>();
  return service;
}

}  // namespace

std::shared_ptr<FrontmostApp> FrontmostApp::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FrontmostApp::setShared(std::shared_ptr<FrontmostApp> service) {
  std::lock_guard lock(serviceMutex);
  installedService() =
      service ? std::move(service) : std::make_shared<WindowManagerFrontmostApp>();
}

}  // namespace mivora
