#include "platform/FileEnumerator.h"

#include <mutex>

#include "platform/linux/LinuxFileEnumerator.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FileEnumerator>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FileEnumerator> service = std::make_shared<LinuxFileEnumerator>();
  return service;
}

}  // namespace

std::shared_ptr<FileEnumerator> FileEnumerator::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FileEnumerator::setShared(std::shared_ptr<FileEnumerator> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<LinuxFileEnumerator>();
}

}  // namespace mivora
