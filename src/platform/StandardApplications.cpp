#include "platform/StandardApplications.h"

#include <mutex>

#include "platform/linux/XdgStandardApplications.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<StandardApplications>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<StandardApplications> service =
      std::make_shared<XdgStandardApplications>();
  return service;
}

}  // namespace

std::shared_ptr<StandardApplications> StandardApplications::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void StandardApplications::setShared(std::shared_ptr<StandardApplications> service) {
  std::lock_guard lock(serviceMutex);
  installedService() =
      service ? std::move(service) : std::make_shared<XdgStandardApplications>();
}

}  // namespace mivora
