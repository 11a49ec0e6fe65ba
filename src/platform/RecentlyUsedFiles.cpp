#include "platform/RecentlyUsedFiles.h"

#include <mutex>

#include "platform/linux/XbelRecentlyUsedFiles.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<RecentlyUsedFiles>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<RecentlyUsedFiles> service = std::make_shared<XbelRecentlyUsedFiles>();
  return service;
}

}  // namespace

std::shared_ptr<RecentlyUsedFiles> RecentlyUsedFiles::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void RecentlyUsedFiles::setShared(std::shared_ptr<RecentlyUsedFiles> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<XbelRecentlyUsedFiles>();
}

}  // namespace mivora
