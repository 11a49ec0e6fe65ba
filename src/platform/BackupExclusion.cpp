#include "platform/BackupExclusion.h"

#include <mutex>

#include "platform/linux/LinuxBackupExclusion.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<BackupExclusion>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<BackupExclusion> service = std::make_shared<LinuxBackupExclusion>();
  return service;
}

}  // namespace

std::shared_ptr<BackupExclusion> BackupExclusion::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void BackupExclusion::setShared(std::shared_ptr<BackupExclusion> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<LinuxBackupExclusion>();
}

}  // namespace mivora
