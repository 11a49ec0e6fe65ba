#include "platform/FileMover.h"

#include <mutex>

#include "platform/linux/LinuxFileMover.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FileMover>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FileMover> service = std::make_shared<LinuxFileMover>();
  return service;
}

}  // namespace

std::shared_ptr<FileMover> FileMover::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FileMover::setShared(std::shared_ptr<FileMover> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<LinuxFileMover>();
}

}  // namespace mivora
