#include "platform/FileRevealer.h"

#include <mutex>

#include "platform/linux/FileManagerRevealer.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FileRevealer>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FileRevealer> service = std::make_shared<FileManagerRevealer>();
  return service;
}

}  // namespace

std::shared_ptr<FileRevealer> FileRevealer::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FileRevealer::setShared(std::shared_ptr<FileRevealer> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<FileManagerRevealer>();
}

}  // namespace mivora
