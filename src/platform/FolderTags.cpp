#include "platform/FolderTags.h"

#include <mutex>

#include "platform/linux/XattrFolderTags.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<FolderTags>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<FolderTags> service = std::make_shared<XattrFolderTags>();
  return service;
}

}  // namespace

std::shared_ptr<FolderTags> FolderTags::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void FolderTags::setShared(std::shared_ptr<FolderTags> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<XattrFolderTags>();
}

}  // namespace mivora
