#include "platform/FileTypeDescriptions.h"

#include <mutex>

#include "platform/linux/GioFileTypeDescriptions.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FileTypeDescriptions>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FileTypeDescriptions> service =
      std::make_shared<GioFileTypeDescriptions>();
  return service;
}

}  // namespace

std::shared_ptr<FileTypeDescriptions> FileTypeDescriptions::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FileTypeDescriptions::setShared(std::shared_ptr<FileTypeDescriptions> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<GioFileTypeDescriptions>();
}

}  // namespace mivora
