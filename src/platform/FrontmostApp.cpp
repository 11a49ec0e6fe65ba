#include "platform/FrontmostApp.h"

#include <mutex>

#include "platform/fake/FakeFrontmostApp.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
// The X11 reader does not exist yet; the fake, which tells nothing, stands in for it.
std::shared_ptr<FrontmostApp>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FrontmostApp> service = std::make_shared<FakeFrontmostApp>();
  return service;
}

}  // namespace

std::shared_ptr<FrontmostApp> FrontmostApp::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FrontmostApp::setShared(std::shared_ptr<FrontmostApp> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<FakeFrontmostApp>();
}

}  // namespace mivora
