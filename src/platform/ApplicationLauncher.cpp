#include "platform/ApplicationLauncher.h"

#include <mutex>

#include "platform/linux/GioApplicationLauncher.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<ApplicationLauncher>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<ApplicationLauncher> service =
      std::make_shared<GioApplicationLauncher>();
  return service;
}

}  // namespace

std::shared_ptr<ApplicationLauncher> ApplicationLauncher::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void ApplicationLauncher::setShared(std::shared_ptr<ApplicationLauncher> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<GioApplicationLauncher>();
}

}  // namespace mivora
