#include "platform/InstalledApplications.h"

#include <mutex>

#include "platform/linux/DesktopEntryApplications.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<InstalledApplications>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<InstalledApplications> service =
      std::make_shared<DesktopEntryApplications>();
  return service;
}

}  // namespace

std::shared_ptr<InstalledApplications> InstalledApplications::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void InstalledApplications::setShared(std::shared_ptr<InstalledApplications> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<DesktopEntryApplications>();
}

}  // namespace mivora
